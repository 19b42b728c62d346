// Linked with the French texts, as the gauge is.
#include "gauge/window/SkinFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>

#include "platform/layout/Layout.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/TestSupport.h"

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the type's own
// namespace, outside the unnamed one below. The stretch value is optional: an absent key prints as
// "absent", a present one as 0 or 1, so a failure tells "not given" from "given as false".
void PrintTo(const SkinOrientation& o, std::ostream* out) {
  *out << "{allowed " << o.allowed << ", stretch "
       << (o.stretch ? std::to_string(*o.stretch) : "absent") << ", " << o.width << " x "
       << o.height << ", thickness " << o.bar_thickness << ", at " << o.x << ", " << o.y << "}";
}

void PrintTo(const SkinDescription& d, std::ostream* out) {
  *out << "horizontal ";
  // Both halves go through the overload above, so a failed comparison of whole descriptions shows
  // the fields of both orientations.
  PrintTo(d.horizontal, out);
  *out << ", vertical ";
  PrintTo(d.vertical, out);
}

namespace {

using testing_support::BmpFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The closing slash matters because a skin's name is appended directly to the folder, with no
// separator added.
std::string ShippedSkins() { return testing_support::ProgramPath("skins") + "/"; }

// One picture per skin picture, filled by LoadSkinFiles.
struct Pictures {
  // A map keeps its elements in place when others are inserted, so a pointer handed to the loader
  // stays good while later pictures are added.
  std::map<SkinPicture, vcl::TPicture> by_picture;
  // The returned function holds a pointer to this object. The object must outlive the function and
  // must not be moved while the function is in use.
  std::function<vcl::TPicture*(SkinPicture)> Target() {
    return [this](SkinPicture p) { return &by_picture[p]; };
  }
  // Looking up a picture that was not loaded inserts an empty one, which is why this method cannot
  // be const.
  QSize Size(SkinPicture p) { return {by_picture[p].Width(), by_picture[p].Height()}; }
};

TEST(SkinFolder, ShippedSkinsAreWholeBitmapsThatTheirDescriptionsFit) {
  // The list must match exactly, so a skin added to the shipped folder needs its name here and a
  // case below.
  ASSERT_EQ(ListSkins({ShippedSkins()}), (std::vector<std::string>{"Ember", "Signal"}));

  struct Case {
    const char* name;
    SkinDescription description;
    int body_length;  // the unstretched meter is drawn at its full course
  };
  // The numbers in an orientation run: allowed, stretch, width, height, bar thickness, x, y. Ember
  // leaves stretch absent, so its bar is stretched by default and a body one pixel long is enough.
  // Signal sets it to false, so its body has to be 100 pixels long.
  const Case cases[] = {
      {"Ember",
       {{true, std::nullopt, 140, 18, 8, 20, 5}, {true, std::nullopt, 18, 140, 8, 5, 20}},
       1},
      {"Signal", {{true, false, 120, 12, 6, 10, 3}, {false, false, 12, 120, 6, 3, 10}}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = SkinFolderPath(c.name, {ShippedSkins()});
    ASSERT_TRUE(SkinFolderExists(folder));
    const std::optional<SkinDescription> read = ReadSkinDescription(folder);
    // This has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.description);

    // Real Windows bitmaps of the common kind: the 40-byte header, 24 bits a pixel.
    for (const SkinFile& file : kSkinFilesLoaderOrder) {
      const std::string bytes = testing_support::ReadFile(folder + "/" + file.name);
      // 54 is the 14-byte file header plus the 40-byte info header. The check comes first because
      // the lines below index into those bytes: offset 14 holds the info header's size and offset
      // 28 the bits per pixel, both little-endian, so the low byte comes first.
      ASSERT_GE(bytes.size(), 54u) << file.name;
      EXPECT_EQ(bytes.substr(0, 2), "BM") << file.name;
      EXPECT_EQ(bytes[14], 40) << file.name;
      EXPECT_EQ(bytes[28], 24) << file.name;
    }

    Pictures pictures;
    LoadSkinFiles(folder, kSkinFilesLoaderOrder, pictures.Target());
    const SkinOrientation& h = c.description.horizontal;
    const SkinOrientation& v = c.description.vertical;
    EXPECT_EQ(pictures.Size(SkinPicture::fond), QSize(h.width, h.height));
    EXPECT_EQ(pictures.Size(SkinPicture::fondvert), QSize(v.width, v.height));
    // The end pieces are 2 and 3 pixels long along the bar and as thick as the bar across it.
    // Thickness is therefore the height of the horizontal pieces and the width of the vertical
    // ones.
    EXPECT_EQ(pictures.Size(SkinPicture::bordgauche), QSize(2, h.bar_thickness));
    EXPECT_EQ(pictures.Size(SkinPicture::Bar), QSize(c.body_length, h.bar_thickness));
    EXPECT_EQ(pictures.Size(SkinPicture::borddroit), QSize(3, h.bar_thickness));
    EXPECT_EQ(pictures.Size(SkinPicture::bordbas), QSize(v.bar_thickness, 2));
    EXPECT_EQ(pictures.Size(SkinPicture::barvert), QSize(v.bar_thickness, c.body_length));
    EXPECT_EQ(pictures.Size(SkinPicture::bordhaut), QSize(v.bar_thickness, 3));
    // The whole course, 100 pixels, lies inside the window in both orientations.
    EXPECT_LE(h.x + 100, h.width);
    // Across the bar, Ember has 5 + 8 = 13 of 18 pixels and Signal 3 + 6 = 9 of 12.
    EXPECT_LE(h.y + h.bar_thickness, h.height);
    EXPECT_LE(v.y + 100, v.height);
    EXPECT_LE(v.x + v.bar_thickness, v.width);
  }
}

TEST(SkinFolder, DescriptionsReadToTheirDefaultsOrToTheNumbersAsWritten) {
  const SkinDescription defaults;
  // Builds an expected value from a copy of the defaults, so a case spells out just the fields its
  // text should change.
  const auto with = [&](auto change) {
    SkinDescription d = defaults;
    change(d);
    return d;
  };
  // The fixed seed gives the same 4096 bytes on every run, so a failure on the binary case can be
  // repeated.
  std::mt19937 random(5);
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(random());

  // Section and key names match in any case, and numbers may be decimal, 0x80 (128) or $A (10).
  // Text that is no whole number, such as abc, 1.5 or nothing, leaves the default. So does
  // 99999999999, which does not fit an int, while 2000000000 and INT_MIN fit and are kept without
  // clamping.
  const std::pair<std::string, SkinDescription> cases[] = {
      {"", defaults},
      {"garbage\n[[[\n===\n]Horizontal[\nwidth\n", defaults},
      {binary, defaults},
      {"[Horizontal]\nwidth=0x80\n", with([](auto& d) { d.horizontal.width = 128; })},
      {"[Horizontal]\nwidth=abc\nheight=\nX=1.5\n", defaults},
      {"[HORIZONTAL]\nWIDTH = 100 \n[vertical]\nbarwidth=$A\n", with([](auto& d) {
         d.horizontal.width = 100;
         d.vertical.bar_thickness = 10;
       })},
      {"[Horizontal]\nwidth=2000000000\nheight=99999999999\nBarHeight=0x7FFFFFFF\nX=-5\n"
       "Y=-2147483648\n",
       with([](auto& d) {
         d.horizontal.width = 2000000000;
         d.horizontal.bar_thickness = INT_MAX;
         d.horizontal.x = -5;
         d.horizontal.y = INT_MIN;
       })},
      // BarHeight belongs to the horizontal section and BarWidth to the vertical one only.
      {"[Horizontal]\nBarWidth=9\n[Vertical]\nBarHeight=9\n", defaults},
      {"[Vertical]\nallowed=0\n[Horizontal]\nallowed=0x0\n", with([](auto& d) {
         // Zero is false in hexadecimal form too.
         d.vertical.allowed = false;
         d.horizontal.allowed = false;
       })},
      {"[Horizontal]\nStretch=0\n[Vertical]\nStretch=-1\n", with([](auto& d) {
         // A number other than zero means true, so -1 gives true. The next case shows that text
         // which is no number leaves the optional empty instead of making it false.
         d.horizontal.stretch = false;
         d.vertical.stretch = true;
       })},
      {"[Horizontal]\nStretch=yes\n[Vertical]\nStretch=\n", defaults},
  };
  for (const auto& [content, expected] : cases) {
    TempDir dir;
    WriteFile(dir / "index.ini", content);
    const std::optional<SkinDescription> read = ReadSkinDescription(dir.str());
    // Even an empty or binary index.ini yields a description. No value at all is reserved for a
    // folder without a readable file of that name, as checked at the end of this test.
    ASSERT_TRUE(read.has_value()) << content;
    EXPECT_EQ(*read, expected) << content;
  }

  // Stretching follows the key when it is there, and differs by picture when it is not.
  EXPECT_FALSE(defaults.horizontal.BackgroundStretch());
  // With no Stretch key the two pictures differ: the background is drawn as it is and the bar is
  // stretched. An explicit value, as in the two objects below, applies to both.
  EXPECT_TRUE(defaults.horizontal.BarStretch());
  const SkinOrientation unstretched{true, false, 1, 1, 1, 0, 0};
  EXPECT_FALSE(unstretched.BackgroundStretch());
  EXPECT_FALSE(unstretched.BarStretch());
  const SkinOrientation stretched{true, true, 1, 1, 1, 0, 0};
  EXPECT_TRUE(stretched.BackgroundStretch());
  EXPECT_TRUE(stretched.BarStretch());

  TempDir dir;
  EXPECT_FALSE(ReadSkinDescription(dir.str()).has_value());
  // A folder named index.ini counts as no description, just like an absent one.
  std::filesystem::create_directory(dir / "index.ini");
  EXPECT_FALSE(ReadSkinDescription(dir.str()).has_value());
}

TEST(SkinFolder, ABadBitmapStopsTheLoadingWithTheClassLibrarysError) {
  // Four pixels in rows of two make a 2 x 2 bitmap, the size checked at the end.
  const std::string good = BmpFile(2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
  struct Case {
    const char* what;
    std::string bar2h;
    // A span does not own its elements; it views one of the two constant order tables, which
    // outlive the cases.
    std::span<const SkinFile> order;
    std::vector<SkinPicture> loaded;
  };
  // These are the pictures that come before the bar in the loader's order. The selector's order
  // reaches the bar one picture earlier, before bordbas, so its list is shorter.
  const std::vector<SkinPicture> loader_before = {SkinPicture::fond, SkinPicture::fondvert,
                                                  SkinPicture::bordgauche, SkinPicture::bordbas};
  const std::vector<SkinPicture> selector_before = {SkinPicture::fond, SkinPicture::fondvert,
                                                    SkinPicture::bordgauche};
  const Case cases[] = {
      {"truncated, loader", good.substr(0, good.size() - 3), kSkinFilesLoaderOrder, loader_before},
      {"text, loader", "not a picture", kSkinFilesLoaderOrder, loader_before},
      {"empty, selector", "", kSkinFilesSelectorOrder, selector_before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const SkinFile& file : kSkinFilesLoaderOrder) WriteFile(dir / file.name, good);
    // Overwrites one good file with the bad content, so the bar is the single picture that can
    // fail.
    WriteFile(dir / "bar2H.bmp", c.bar2h);
    Pictures pictures;
    // A try block is used instead of EXPECT_THROW because the message is checked as well. Reaching
    // ADD_FAILURE means that the bad file was accepted.
    try {
      LoadSkinFiles(dir.str(), c.order, pictures.Target());
      ADD_FAILURE() << "loaded";
    } catch (const vcl::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, "Image bitmap incorrecte");
    }
    // The error undoes nothing: pictures loaded before the bad one keep their graphic, while the
    // bad one and those after it have none. A picture the loader did not reach is created empty by
    // the lookup and so reads as null.
    for (const SkinFile& file : kSkinFilesLoaderOrder) {
      const bool loaded =
          std::find(c.loaded.begin(), c.loaded.end(), file.picture) != c.loaded.end();
      EXPECT_EQ(pictures.by_picture[file.picture].Graphic() != nullptr, loaded) << file.name;
    }
  }

  // What is missing, or is no file, is passed over silently.
  TempDir dir;
  WriteFile(dir / "backH.bmp", good);
  std::filesystem::create_directory(dir / "bar2H.bmp");
  Pictures pictures;
  LoadSkinFiles(dir.str(), kSkinFilesLoaderOrder, pictures.Target());
  EXPECT_EQ(pictures.Size(SkinPicture::fond), QSize(2, 2));
  EXPECT_EQ(pictures.by_picture[SkinPicture::Bar].Graphic(), nullptr);
}

TEST(SkinFolder, TheListHoldsPlainFoldersWithoutADotInCaseBlindOrder) {
  TempDir dir;
  const std::string skins = dir / "skins" + "/";
  EXPECT_TRUE(ListSkins({skins}).empty());  // no skins folder
  for (const char* name : {"Green", "Blue", "aqua", "my.skin", ".hidden", "ReadOnly", "Zinc"})
    std::filesystem::create_directories(skins + name);
  // A folder without write permission is expected to stay off the list, as are the dotted names,
  // the file and the link to a folder.
  ASSERT_EQ(chmod((skins + "ReadOnly").c_str(), 0555), 0);
  WriteFile(skins + "Plain");  // a file
  std::filesystem::create_directory_symlink(skins + "Blue", skins + "Linked");
  // Plain byte order would put "Blue" before "aqua", since capitals sort before small letters.
  EXPECT_EQ(ListSkins({skins}), (std::vector<std::string>{"aqua", "Blue", "Green", "Zinc"}));

  EXPECT_EQ(SkinFolderPath("Blue", {skins}), skins + "Blue");
  EXPECT_TRUE(SkinFolderExists(SkinFolderPath("Blue", {skins})));
  // SkinFolderPath returns a path even when nothing usable is there, so callers need
  // SkinFolderExists to tell whether it is a folder.
  EXPECT_FALSE(SkinFolderExists(SkinFolderPath("Plain", {skins})));
  // The program's own folder, where a build tree's skins lie beside the program.
  EXPECT_TRUE(std::filesystem::exists(layout::ProgramFolder() + "gauge_skin_folder_tests"));
  EXPECT_EQ(ProgramSkinsFolder(), layout::ProgramFolder() + "skins/");
}

// Where the skins are looked for: a build tree's own folder, else the XDG data folders by their
// rules (defaults for unset or empty variables, relative entries ignored).
TEST(SkinFolder, SkinsAreLookedForBesideTheProgramOrElseInTheXdgDataFolders) {
  TempDir dir;
  const std::string program_skins = dir / "bin/skins" + "/";
  const std::string home = dir.str();
  struct Case {
    const char* what;
    bool program_side;
    // A null pointer stands for an unset variable and "" for one set to nothing; both must lead to
    // the defaults.
    const char* data_home;
    const char* data_dirs;
    std::vector<std::string> expected;
  };
  const std::string own = home + "/.local/share/brindlework/skins/";
  const std::string usr_local = "/usr/local/share/brindlework/skins/";
  const std::string usr = "/usr/share/brindlework/skins/";
  // In "/a/:relative/share::/b//:./c" the colons give five entries. The relative ones and the
  // empty one go, and closing slashes are trimmed, which leaves /a and /b. A list with relative
  // entries alone is not empty, so it yields no system folders and no defaults either. The root
  // must give "/brindlework/skins/" with a single slash.
  const Case cases[] = {
      {"build tree", true, "/data", "/a:/b", {program_skins}},
      {"unset", false, nullptr, nullptr, {own, usr_local, usr}},
      {"empty", false, "", "", {own, usr_local, usr}},
      {"set, with slashes, relative and empty entries",
       false,
       "/data/",
       "/a/:relative/share::/b//:./c",
       {"/data/brindlework/skins/", "/a/brindlework/skins/", "/b/brindlework/skins/"}},
      {"only relative entries", false, "relative", "share:usr/share", {own}},
      {"the root", false, "/data", "/", {"/data/brindlework/skins/", "/brindlework/skins/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing_support::ScopedEnvironment environment(
        {{"HOME", home.c_str()}, {"XDG_DATA_HOME", c.data_home}, {"XDG_DATA_DIRS", c.data_dirs}});
    // When this folder exists it is the whole answer, and the data folders are ignored although
    // the case sets them.
    if (c.program_side) std::filesystem::create_directories(program_skins);
    EXPECT_EQ(SkinsFolders(program_skins), c.expected);
    // Removed after each case so that the next one does not find a program-side folder. Where none
    // was made, the call does nothing.
    std::filesystem::remove_all(program_skins);
  }
}

// The user's skins, then the installed ones, merged into one list; a name goes to the first folder
// where it is a folder, for the list and for loading alike.
TEST(SkinFolder, TheListMergesTheDataFoldersAndTheFirstFolderOfANameWins) {
  TempDir dir;
  const std::string user = dir / "home/.local/share/brindlework/skins" + "/";
  const std::string local = dir / "usr/local/share/brindlework/skins" + "/";
  const std::string shared = dir / "usr/share/brindlework/skins" + "/";
  const std::string relative = dir / "rel/brindlework/skins" + "/";
  for (const std::string& folder :
       {user + "Ember", user + "mine", user + "Shadowed", local + "Signal", local + "Ember",
        local + "Extra.d", shared + "Signal", shared + "Shadowed", shared + "Extra",
        shared + "Zinc", relative + "Sneaky"})
    std::filesystem::create_directories(folder);
  WriteFile(user + "Extra");                               // a file shadows no skin
  ASSERT_EQ(chmod((user + "Shadowed").c_str(), 0555), 0);  // not listed, and hides its namesake

  const std::string data_dirs = dir / "usr/local/share" + ":rel:" + dir / "usr/share/";
  const testing_support::ScopedEnvironment environment(
      {{"XDG_DATA_HOME", (dir / "home/.local/share").c_str()},
       {"XDG_DATA_DIRS", data_dirs.c_str()}});
  // The working folder belongs to the whole process, so it is saved here and put back at the end.
  // Keep ASSERT checks out of the lines between, as one that fails returns early and skips the
  // restoring.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());  // so that "rel" would be found if it were used
  const std::vector<std::string> folders = SkinsFolders(dir / "bin/skins");
  EXPECT_EQ(folders, (std::vector<std::string>{user, local, shared}));
  // Ember and Signal exist in two folders each but are listed once. Extra comes from the last
  // folder, because the user's Extra is a file, and Extra.d is left out for its dot.
  EXPECT_EQ(ListSkins(folders),
            (std::vector<std::string>{"Ember", "Extra", "mine", "Signal", "Zinc"}));
  struct Case {
    const char* name;
    std::string folder;
  };
  // A name that is a folder in none of the places, such as Gone, resolves to a path in the first
  // one. Sneaky does the same, since it exists just under the ignored relative entry.
  const Case cases[] = {
      {"Ember", user + "Ember"},       {"Signal", local + "Signal"}, {"Extra", shared + "Extra"},
      {"Shadowed", user + "Shadowed"}, {"Gone", user + "Gone"},      {"Sneaky", user + "Sneaky"},
  };
  for (const Case& c : cases) EXPECT_EQ(SkinFolderPath(c.name, folders), c.folder) << c.name;
  std::filesystem::current_path(cwd);
}

}  // namespace
