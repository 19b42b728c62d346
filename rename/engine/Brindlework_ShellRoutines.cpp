#include "rename/engine/Brindlework_ShellRoutines.h"

#include <cstring>

#include "platform/files/Paths.h"
#include "platform/shell/FileOperationUi.h"

namespace {

// A null character ends a name in the operation's lists, so an empty name would end the whole
// list there: such a pair is reported and left out.
void DropEmptyNames(vcl::TStringList& sources, vcl::TStringList& targets) {
  const auto empty_pair = [&](int i) {
    return sources[i].empty() || (i < targets.Count() && targets[i].empty());
  };
  int first = 0;
  while (first < sources.Count() && !empty_pair(first)) ++first;
  if (first == sources.Count()) return;  // the common case copies nothing
  vcl::TStringList kept_sources, kept_targets;
  for (int i = 0; i < sources.Count(); ++i) {
    if (empty_pair(i)) {
      shell::CurrentUi().ReportError(std::string(sources[i]),
                                     std::string(i < targets.Count() ? targets[i] : ""),
                                     "A file name cannot be empty.");
      continue;
    }
    kept_sources.Add(sources[i]);
    if (i < targets.Count()) kept_targets.Add(targets[i]);
  }
  sources = std::move(kept_sources);
  targets = std::move(kept_targets);
}

}  // namespace

void ShellMoveFiles(vcl::TStringList Sources, vcl::TStringList Targets,
                    bool NoConfirmation, bool ConfirmMakeDir, bool AllowUndo, bool ShowProgress,
                    bool RenameOnCollision) {
  if (Sources.Count() == 0 || Targets.Count() == 0) return;
  DropEmptyNames(Sources, Targets);
  if (Sources.Count() == 0) return;
  FILEOP_FLAGS flags = FOF_MULTIDESTFILES;
  if (NoConfirmation) flags |= FOF_NOCONFIRMATION;
  if (!ConfirmMakeDir) flags |= FOF_NOCONFIRMMKDIR;
  if (AllowUndo) flags |= FOF_ALLOWUNDO;
  if (!ShowProgress) flags |= FOF_SILENT;
  if (RenameOnCollision) flags |= FOF_RENAMEONCOLLISION;

  SHFILEOPSTRUCTA operation{};
  operation.hwnd = nullptr;  // the file operation's dialogs find their own owner
  operation.wFunc = FO_MOVE;
  // The lists' own text is the shape the operation reads: nothing is copied.
  operation.pFrom = Sources.DoubleNullList();
  operation.pTo = Targets.DoubleNullList();
  operation.fFlags = flags;
  SHFileOperationA(&operation);  // the operation itself tells the user about every failure
}

std::string ExtractBaseName(std::string_view FileName) {
  const std::string_view name = files::NamePart(FileName);
  return std::string(name.substr(0, name.size() - files::ExtensionPart(name).size()));
}

std::string GetFileTypeName(const std::string& FileName, DWORD Attributes) {
  SHFILEINFOA info{};
  if (!SHGetFileInfoA(FileName.c_str(), Attributes, &info, sizeof info,
                      SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
    return "";
  return std::string(info.szTypeName, strnlen(info.szTypeName, sizeof info.szTypeName));
}

HICON GetFileIcon(const std::string& FileName, DWORD Attributes) {
  SHFILEINFOA info{};
  if (!SHGetFileInfoA(FileName.c_str(), Attributes, &info, sizeof info,
                      SHGFI_ICON | SHGFI_USEFILEATTRIBUTES))
    return nullptr;
  return info.hIcon;
}
