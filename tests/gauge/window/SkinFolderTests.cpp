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

#include "tests/support/BmpFiles.h"
#include "tests/support/TestSupport.h"

void PrintTo(const SkinOrientation& o, std::ostream* out) {
  *out << "{allowed " << o.allowed << ", stretch "
       << (o.stretch ? std::to_string(*o.stretch) : "absent") << ", " << o.width << " x "
       << o.height << ", thickness " << o.bar_thickness << ", at " << o.x << ", " << o.y << "}";
}

void PrintTo(const SkinDescription& d, std::ostream* out) {
  *out << "horizontal ";
  PrintTo(d.horizontal, out);
  *out << ", vertical ";
  PrintTo(d.vertical, out);
}

namespace {

using testing_support::BmpFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string ShippedSkins() { return testing_support::ProgramPath("skins") + "/"; }

// One picture per skin picture, filled by LoadSkinFiles.
struct Pictures {
  std::map<SkinPicture, vcl::TPicture> by_picture;
  std::function<vcl::TPicture*(SkinPicture)> Target() {
    return [this](SkinPicture p) { return &by_picture[p]; };
  }
  QSize Size(SkinPicture p) { return {by_picture[p].Width(), by_picture[p].Height()}; }
};

TEST(SkinFolder, ShippedSkinsAreWholeBitmapsThatTheirDescriptionsFit) {
  ASSERT_EQ(ListSkins(ShippedSkins()), (std::vector<std::string>{"Ember", "Signal"}));

  struct Case {
    const char* name;
    SkinDescription description;
    int body_length;  // the unstretched meter is drawn at its full course
  };
  const Case cases[] = {
      {"Ember",
       {{true, std::nullopt, 140, 18, 8, 20, 5}, {true, std::nullopt, 18, 140, 8, 5, 20}},
       1},
      {"Signal", {{true, false, 120, 12, 6, 10, 3}, {false, false, 12, 120, 6, 3, 10}}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = SkinFolderPath(c.name, ShippedSkins());
    ASSERT_TRUE(SkinFolderExists(folder));
    const std::optional<SkinDescription> read = ReadSkinDescription(folder);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.description);

    // Real Windows bitmaps of the common kind: the 40-byte header, 24 bits a pixel.
    for (const SkinFile& file : kSkinFilesLoaderOrder) {
      const std::string bytes = testing_support::ReadFile(folder + "/" + file.name);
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
    EXPECT_EQ(pictures.Size(SkinPicture::bordgauche), QSize(2, h.bar_thickness));
    EXPECT_EQ(pictures.Size(SkinPicture::Bar), QSize(c.body_length, h.bar_thickness));
    EXPECT_EQ(pictures.Size(SkinPicture::borddroit), QSize(3, h.bar_thickness));
    EXPECT_EQ(pictures.Size(SkinPicture::bordbas), QSize(v.bar_thickness, 2));
    EXPECT_EQ(pictures.Size(SkinPicture::barvert), QSize(v.bar_thickness, c.body_length));
    EXPECT_EQ(pictures.Size(SkinPicture::bordhaut), QSize(v.bar_thickness, 3));
    // The whole course, 100 pixels, lies inside the window in both orientations.
    EXPECT_LE(h.x + 100, h.width);
    EXPECT_LE(h.y + h.bar_thickness, h.height);
    EXPECT_LE(v.y + 100, v.height);
    EXPECT_LE(v.x + v.bar_thickness, v.width);
  }
}

TEST(SkinFolder, DescriptionsReadToTheirDefaultsOrToTheNumbersAsWritten) {
  const SkinDescription defaults;
  const auto with = [&](auto change) {
    SkinDescription d = defaults;
    change(d);
    return d;
  };
  std::mt19937 random(5);
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(random());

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
         d.vertical.allowed = false;
         d.horizontal.allowed = false;
       })},
      {"[Horizontal]\nStretch=0\n[Vertical]\nStretch=-1\n", with([](auto& d) {
         d.horizontal.stretch = false;
         d.vertical.stretch = true;
       })},
      {"[Horizontal]\nStretch=yes\n[Vertical]\nStretch=\n", defaults},
  };
  for (const auto& [content, expected] : cases) {
    TempDir dir;
    WriteFile(dir / "index.ini", content);
    const std::optional<SkinDescription> read = ReadSkinDescription(dir.str());
    ASSERT_TRUE(read.has_value()) << content;
    EXPECT_EQ(*read, expected) << content;
  }

  // Stretching follows the key when it is there, and differs by picture when it is not.
  EXPECT_FALSE(defaults.horizontal.BackgroundStretch());
  EXPECT_TRUE(defaults.horizontal.BarStretch());
  const SkinOrientation unstretched{true, false, 1, 1, 1, 0, 0};
  EXPECT_FALSE(unstretched.BackgroundStretch());
  EXPECT_FALSE(unstretched.BarStretch());
  const SkinOrientation stretched{true, true, 1, 1, 1, 0, 0};
  EXPECT_TRUE(stretched.BackgroundStretch());
  EXPECT_TRUE(stretched.BarStretch());

  TempDir dir;
  EXPECT_FALSE(ReadSkinDescription(dir.str()).has_value());
  std::filesystem::create_directory(dir / "index.ini");
  EXPECT_FALSE(ReadSkinDescription(dir.str()).has_value());
}

TEST(SkinFolder, ABadBitmapStopsTheLoadingWithTheClassLibrarysError) {
  const std::string good = BmpFile(2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
  struct Case {
    const char* what;
    std::string bar2h;
    std::span<const SkinFile> order;
    std::vector<SkinPicture> loaded;
  };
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
    WriteFile(dir / "bar2H.bmp", c.bar2h);
    Pictures pictures;
    try {
      LoadSkinFiles(dir.str(), c.order, pictures.Target());
      ADD_FAILURE() << "loaded";
    } catch (const vcl::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, "Image bitmap incorrecte");
    }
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
  EXPECT_TRUE(ListSkins(skins).empty());  // no skins folder
  for (const char* name : {"Green", "Blue", "aqua", "my.skin", ".hidden", "ReadOnly", "Zinc"})
    std::filesystem::create_directories(skins + name);
  ASSERT_EQ(chmod((skins + "ReadOnly").c_str(), 0555), 0);
  WriteFile(skins + "Plain");  // a file
  std::filesystem::create_directory_symlink(skins + "Blue", skins + "Linked");
  EXPECT_EQ(ListSkins(skins), (std::vector<std::string>{"aqua", "Blue", "Green", "Zinc"}));

  EXPECT_EQ(SkinFolderPath("Blue", skins), skins + "Blue");
  EXPECT_TRUE(SkinFolderExists(SkinFolderPath("Blue", skins)));
  EXPECT_FALSE(SkinFolderExists(SkinFolderPath("Plain", skins)));
  // The program's own folder, where the shipped skins lie beside the program.
  EXPECT_TRUE(std::filesystem::exists(ProgramFolder() + "gauge_skin_folder_tests"));
  EXPECT_EQ(SkinsFolder(), ProgramFolder() + "skins/");
}

}  // namespace
