/*
 * Finds skin folders on disk and turns one into values and pictures. The list from SkinsFolders
 * sets the precedence that both SkinFolderPath and ListSkins follow, so a listed name is loaded
 * from the folder it was judged in. For a chosen folder, ReadSkinDescription yields the numbers,
 * SkinPictureBound turns sizes into a limit for each picture, and LoadSkinFiles fills the pictures
 * through the caller's callbacks. No state is kept between calls: each one looks at the disk
 * afresh.
 */
#include "gauge/window/SkinFolder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "platform/files/FileQuery.h"
#include "platform/files/Paths.h"
#include "platform/layout/Layout.h"
#include "platform/text/Utf8.h"
#include "platform/vcl/IniFiles.h"
#include "platform/xdg/Xdg.h"

namespace {

// A regular file, or a link to one: what may be read as a picture or a description.
bool IsFile(const std::string& path) {
  // With an error code passed in, a missing or unreachable path gives false instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The caller passes the defaults in o; each read falls back to the field's present value, so an
// absent key leaves it unchanged.
SkinOrientation ReadOrientation(const vcl::TIniFile& ini, const std::string& section,
                                SkinOrientation o, const char* thickness_key) {
  o.allowed = ini.ReadBool(section, "allowed", o.allowed);
  // Stretch is present only when it holds an integer: then both defaults give the same answer.
  const bool stretch_if_absent = ini.ReadBool(section, "Stretch", true);
  // With the key absent the reads give true and false, which differ, so stretch stays empty and
  // background and bar pieces each take their own default. "Stretch=0" gives false twice and is
  // stored.
  if (stretch_if_absent == ini.ReadBool(section, "Stretch", false)) o.stretch = stretch_if_absent;
  o.width = ini.ReadInteger(section, "width", o.width);
  o.height = ini.ReadInteger(section, "height", o.height);
  o.bar_thickness = ini.ReadInteger(section, thickness_key, o.bar_thickness);
  o.x = ini.ReadInteger(section, "X", o.x);
  o.y = ini.ReadInteger(section, "Y", o.y);
  return o;
}

}  // namespace

std::string ProgramSkinsFolder() { return layout::ProgramFolder() + "skins/"; }

std::vector<std::string> SkinsFolders(const std::string& program_skins) {
  if (SkinFolderExists(program_skins)) return {program_skins};
  std::vector<std::string> folders{xdg::DataHome()};
  for (std::string& data : xdg::DataDirs()) folders.push_back(std::move(data));
  // Slashes are stripped first so that "/usr/share/" and "/usr/share" both become
  // "/usr/share/brindlework/skins/".
  for (std::string& folder : folders) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder += "/brindlework/skins/";
  }
  return folders;
}

std::string SkinFolderPath(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (SkinFolderExists(folder + name)) return folder + name;
  // Nothing was found, so the result may not exist; callers must test it before loading.
  return folders.empty() ? name : folders.front() + name;
}

bool SkinFolderExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::optional<SkinDescription> ReadSkinDescription(const std::string& folder) {
  const std::string path = folder + "/index.ini";
  // No file differs from an empty one, which yields a description made wholly of defaults.
  if (!IsFile(path)) return std::nullopt;
  const vcl::TIniFile ini(path);
  SkinDescription description;
  description.horizontal = ReadOrientation(ini, "Horizontal", description.horizontal, "BarHeight");
  description.vertical = ReadOrientation(ini, "Vertical", description.vertical, "BarWidth");
  return description;
}

graphics::PictureBound SkinPictureBound(SkinPicture picture, const SkinExtents& e,
                                        bool stretched) {
  const auto box = [stretched](int width, int height) {
    // Each side is at least 1 pixel: a bar_height of 0 bounds Bar to 100 by 1.
    return graphics::PictureBound{std::max(1, width), std::max(1, height), stretched};
  };
  switch (picture) {
    case SkinPicture::fond:
      return box(e.horizontal_width, e.horizontal_height);
    case SkinPicture::fondvert:
      return box(e.vertical_width, e.vertical_height);
    case SkinPicture::Bar:
      return box(kLongestBar, e.bar_height);
    case SkinPicture::bordgauche:
      return box(kStartCapLength, e.bar_height);
    case SkinPicture::borddroit:
      return box(kEndCapLength, e.bar_height);
    // Upright pieces swap the axes: with bar_width 6, barvert is 6 by 100.
    case SkinPicture::barvert:
      return box(e.bar_width, kLongestBar);
    case SkinPicture::bordbas:
      return box(e.bar_width, kStartCapLength);
    case SkinPicture::bordhaut:
      return box(e.bar_width, kEndCapLength);
  }
  return {};
}

void LoadSkinFiles(const std::string& folder, std::span<const SkinFile> order,
                   const std::function<vcl::TPicture*(SkinPicture)>& picture_for,
                   const std::function<graphics::PictureBound(SkinPicture)>& bound_for) {
  for (const SkinFile& file : order) {
    const std::string path = folder + "/" + file.name;
    if (!IsFile(path)) continue;
    // A null picture skips the file, and an empty bound_for must not be called, as that would
    // throw.
    if (vcl::TPicture* picture = picture_for(file.picture))
      picture->LoadFromFile(path, bound_for ? bound_for(file.picture) : graphics::PictureBound{});
  }
}

std::vector<std::string> ListSkins(const std::vector<std::string>& folders) {
  std::vector<std::string> names;
  std::set<std::string> taken;  // names that an earlier folder holds as a folder
  for (const std::string& folder : folders) {
    std::vector<std::string> here;
    WIN32_FIND_DATAA data;
    const std::string pattern = folder + "*";
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::string name = data.cFileName;
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || taken.contains(name)) continue;
      // Recorded before the stricter test below, so an unlisted folder still shadows. If the first
      // folder holds a read-only "Blue" and the second a plain one, "Blue" is not listed.
      here.push_back(name);
      // Exactly a folder: a read-only, hidden or linked one carries another attribute.
      if (data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY && name.find('.') == std::string::npos)
        names.push_back(name);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    taken.insert(here.begin(), here.end());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = text::CompareTextLocale(a, b);
    // Names that compare equal, such as "Blue" and "blue", fall back to byte order, since
    // std::sort would leave their order unspecified.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}
