// SHGetFileInfoA over the shared MIME database and the installed icon themes.
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QString>
#include <cstring>

#include "platform/files/Paths.h"
#include "platform/graphics/Icon.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/Utf8.h"

namespace shell {
namespace {

// The icon the MIME database gives to data of unknown type (application/octet-stream).
constexpr const char* kGenericFileIcon = "application-x-generic";
constexpr const char* kFolderIcon = "folder";

// Copies s into a fixed buffer of the record, never cutting a UTF-8 sequence in two.
template <std::size_t N>
void CopyField(char (&field)[N], std::string s) {
  while (s.size() >= N) s.resize(s.size() - text::LastCharLength(s));
  std::memcpy(field, s.c_str(), s.size() + 1);
}

std::string UnknownTypeName(std::string_view name) {
  std::string_view ext = files::ExtensionPart(name);
  if (ext.size() <= 1) return "File";
  ext.remove_prefix(1);  // the dot
  return QString::fromUtf8(ext.data(), static_cast<qsizetype>(ext.size())).toUpper().toStdString() +
         " File";
}

}  // namespace
}  // namespace shell

DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD file_attributes, SHFILEINFOA* info, UINT info_size,
                         UINT flags) {
  if (!path || !info || info_size < sizeof(SHFILEINFOA)) return 0;
  const std::string file = path;
  // The local file name encoding, so that a name that is not UTF-8 still reaches the same file.
  const QString qpath = QFile::decodeName(QByteArray(file.data(), static_cast<qsizetype>(file.size())));
  const std::string name(files::NamePart(file));
  static const QMimeDatabase mime_db;  // thread-safe; reads the shared MIME database once

  bool is_folder = false;
  QMimeType type;
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    // Judged by the name and the given attributes alone: the file need not exist.
    is_folder = (file_attributes & 0x10) != 0;  // FILE_ATTRIBUTE_DIRECTORY
    type = is_folder ? mime_db.mimeTypeForName("inode/directory")
                     : mime_db.mimeTypeForFile(qpath, QMimeDatabase::MatchExtension);
  } else {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) return 0;
    is_folder = S_ISDIR(st.st_mode);
    type = mime_db.mimeTypeForFile(qpath);
  }
  const bool known = is_folder || (type.isValid() && !type.isDefault());

  if (flags & SHGFI_TYPENAME) {
    // Descriptions may start in lower case in the MIME database; type names read as titles.
    shell::CopyField(info->szTypeName,
                     known ? text::CapitalizeFirst(type.comment().toStdString())
                           : shell::UnknownTypeName(name));
  }
  if (flags & SHGFI_DISPLAYNAME) shell::CopyField(info->szDisplayName, name);
  if (flags & SHGFI_ICON) {
    std::string icon = shell::kGenericFileIcon;
    if (is_folder) {
      icon = shell::kFolderIcon;
    } else if (known) {
      for (const QString& candidate : {type.iconName(), type.genericIconName()}) {
        if (graphics::ThemeHasIcon(candidate.toStdString())) {
          icon = candidate.toStdString();
          break;
        }
      }
    }
    info->hIcon = graphics::CreateThemeIcon(icon);
  }
  info->dwAttributes = file_attributes;
  return 1;
}
