// Custom skins: the skin folders (see SkinsFolders), the bitmap files each may hold, and its
// description "index.ini". Reading is pure (paths in, values out); applying the values to the gauge
// window, in its own order, is the window's.
//
// A skin folder holds up to eight Windows bitmap files and an optional "index.ini":
//
//   [Horizontal]          [Vertical]
//   allowed=1             allowed=1       0 forbids the orientation
//   Stretch=...           Stretch=...     absent: backgrounds unscaled, bar pieces scaled
//   width=126             width=14        the window's size
//   height=14             height=126
//   BarHeight=6           BarWidth=6      the bar's thickness
//   X=13                  X=4             horizontal: the bar's left and top edges;
//   Y=4                   Y=13            vertical: its left edge, and its bottom end's distance
//                                         from the window's bottom edge
//
// Values are read by vcl::TIniFile: decimal or hexadecimal ("0x80", "$80"); anything that is no
// 32-bit integer takes the default. Numbers are taken as written, however large or negative:
// keeping the window on the screen is the window's job.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Picture.h"

// The gauge window's eight skin pictures, from the bottom of the stack to the top.
enum class SkinPicture { fond, fondvert, Bar, borddroit, barvert, bordgauche, bordhaut, bordbas };

struct SkinFile {
  const char* name;
  SkinPicture picture;
};

// The order in which the start-up loader reads the files; a bad file stops it, so the order
// decides which pictures are loaded by then.
inline constexpr std::array<SkinFile, 8> kSkinFilesLoaderOrder = {{
    {"backH.bmp", SkinPicture::fond},
    {"backV.bmp", SkinPicture::fondvert},
    {"bar1H.bmp", SkinPicture::bordgauche},
    {"bar1V.bmp", SkinPicture::bordbas},
    {"bar2H.bmp", SkinPicture::Bar},
    {"bar2V.bmp", SkinPicture::barvert},
    {"bar3H.bmp", SkinPicture::borddroit},
    {"bar3V.bmp", SkinPicture::bordhaut},
}};
// The skin selector's order: the horizontal pieces before the vertical ones.
inline constexpr std::array<SkinFile, 8> kSkinFilesSelectorOrder = {{
    {"backH.bmp", SkinPicture::fond},
    {"backV.bmp", SkinPicture::fondvert},
    {"bar1H.bmp", SkinPicture::bordgauche},
    {"bar2H.bmp", SkinPicture::Bar},
    {"bar3H.bmp", SkinPicture::borddroit},
    {"bar1V.bmp", SkinPicture::bordbas},
    {"bar2V.bmp", SkinPicture::barvert},
    {"bar3V.bmp", SkinPicture::bordhaut},
}};

// One orientation's part of a skin description.
struct SkinOrientation {
  bool allowed = true;
  std::optional<bool> stretch;  // the section's Stretch, when it holds an integer
  int width = 0;                // the window's size
  int height = 0;
  int bar_thickness = 6;  // BarHeight (horizontal) or BarWidth (vertical)
  int x = 0;
  int y = 0;

  // Stretching of the background, and of the body and both caps.
  constexpr bool BackgroundStretch() const { return stretch.value_or(false); }
  constexpr bool BarStretch() const { return stretch.value_or(true); }

  friend bool operator==(const SkinOrientation&, const SkinOrientation&) = default;
};

struct SkinDescription {
  SkinOrientation horizontal{true, std::nullopt, 126, 14, 6, 13, 4};
  SkinOrientation vertical{true, std::nullopt, 14, 126, 6, 4, 13};

  friend bool operator==(const SkinDescription&, const SkinDescription&) = default;
};

// The program's folder + "skins/": where a build tree keeps its skins.
std::string ProgramSkinsFolder();
// The folders that hold skins, each ending in "/", in order of precedence. A build tree's
// ProgramSkinsFolder() alone when that is a folder; otherwise "brindlework/skins/" below the XDG
// data folders, the user's own first, so that a user adds a skin without root and a skin of theirs
// shadows an installed one of the same name.
std::vector<std::string> SkinsFolders(const std::string& program_skins = ProgramSkinsFolder());
// The folder of the skin named name (no "/" at the end): in the first of folders where it is a
// folder, else in the first of folders (where it then does not exist). Folders end in "/".
std::string SkinFolderPath(const std::string& name,
                           const std::vector<std::string>& folders = SkinsFolders());
// Whether path is a folder (a link to one counts).
bool SkinFolderExists(const std::string& path);

// The description of the skin in folder: its "index.ini" read with every default filled in, or
// nothing when the folder holds no such file (the caller then keeps most of what it has).
std::optional<SkinDescription> ReadSkinDescription(const std::string& folder);

// The sizes a skin gives its pictures' boxes, once kept to the screen.
struct SkinExtents {
  int horizontal_width = 126, horizontal_height = 14;  // the window
  int vertical_width = 14, vertical_height = 126;
  int bar_height = 6, bar_width = 6;  // the bar's thickness
};
// The bar is one pixel long per percent; its caps keep their lengths.
inline constexpr int kLongestBar = 100;
inline constexpr int kStartCapLength = 2;
inline constexpr int kEndCapLength = 3;
// The most of a picture that its box can ever show: the box's largest size, which a stretched
// picture is sampled down to and an unstretched one is cut to (it shows from its top-left corner).
graphics::PictureBound SkinPictureBound(SkinPicture picture, const SkinExtents& extents,
                                        bool stretched);

// Loads, in order, each file that folder holds into picture_for(its picture), kept to
// bound_for(its picture); a missing file (or anything there that is not a file) leaves its picture
// as it is. A file that cannot be read as a bitmap raises the class library's error
// (vcl::EInvalidGraphic, "Image bitmap incorrecte" in French) and ends the loading there: the
// pictures loaded before it keep what they got.
void LoadSkinFiles(const std::string& folder, std::span<const SkinFile> order,
                   const std::function<vcl::TPicture*(SkinPicture)>& picture_for,
                   const std::function<graphics::PictureBound(SkinPicture)>& bound_for = {});

// The skins the selector lists, from all of folders: the names of plain folders (not links),
// writable by their owner, not hidden and without a dot in their name, sorted without regard to
// case in the user's locale order. A name is judged in the first of folders where it is a folder,
// the one SkinFolderPath loads, so a name shadowed by a folder that is not listed stays out.
std::vector<std::string> ListSkins(const std::vector<std::string>& folders = SkinsFolders());
