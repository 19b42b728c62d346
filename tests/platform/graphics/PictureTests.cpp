#include "platform/graphics/Picture.h"

#include "platform/graphics/BmpReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Icon.h"
#include "platform/graphics/ImageList.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::BmpFile;
using testing_support::WriteFile;

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr std::uint32_t kGrey = 0x808080, kTeal = 0x008080;

// 3 wide, so that every row of a 24-bit file is padded.
const std::vector<std::uint32_t> kPixels = {kRed, kGreen, kBlue, kWhite, kGrey, kTeal};

std::uint32_t Rgb(const vcl::TBitmap& bitmap, int x, int y) {
  return bitmap.Image().pixel(x, y) & 0xFFFFFF;
}

std::vector<std::uint32_t> AllPixels(const vcl::TBitmap& bitmap) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(Rgb(bitmap, x, y));
  return pixels;
}

class PictureTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    WriteFile(dir_ / name, content);
    return dir_ / name;
  }

  testing_support::TempDir dir_;
};

TEST_F(PictureTest, BitmapFilesOfEachLayoutLoadPixelForPixel) {
  struct Case {
    const char* what;
    int bits;
    bool top_down;
  };
  const Case cases[] = {
      {"24 bits, rows from the bottom", 24, false},
      {"24 bits, rows from the top", 24, true},
      {"32 bits", 32, false},
      {"8 bits with a palette", 8, false},
  };
  for (const Case& c : cases) {
    vcl::TBitmap bitmap;
    bitmap.LoadFromFile(Write("skin.bmp", BmpFile(3, kPixels, c.bits, c.top_down)));
    EXPECT_EQ(bitmap.Width(), 3) << c.what;
    EXPECT_EQ(bitmap.Height(), 2) << c.what;
    EXPECT_EQ(AllPixels(bitmap), kPixels) << c.what;
  }
}

std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

// A bitmap file from its parts, as a Windows tool may write one: the info header, then table (a
// palette or colour masks, one word each), then pixels (rows from the bottom, or run-length data).
std::string Dib(int width, int height, int bits, std::uint32_t compression,
                const std::vector<std::uint32_t>& table, std::uint32_t colours_used,
                const std::string& pixels) {
  std::string tables;
  for (std::uint32_t word : table) tables += Le(word, 4);
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(tables.size());
  return "BM" + Le(offset + static_cast<std::uint32_t>(pixels.size()), 4) + Le(0, 4) +
         Le(offset, 4) + Le(40, 4) + Le(static_cast<std::uint32_t>(width), 4) +
         Le(static_cast<std::uint32_t>(height), 4) + Le(1, 2) + Le(static_cast<std::uint32_t>(bits), 2) +
         Le(compression, 4) + Le(static_cast<std::uint32_t>(pixels.size()), 4) + Le(2835, 4) +
         Le(2835, 4) + Le(colours_used, 4) + Le(0, 4) + tables + pixels;
}

// One row's bytes padded to a whole word.
std::string Row(std::string bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
  return bytes;
}

std::string Words16(std::initializer_list<std::uint32_t> pixels) {
  std::string row;
  for (std::uint32_t p : pixels) row += Le(p, 2);
  return Row(row);
}

TEST(BmpReader, ChannelsWidenByRepeatingTheirHighBits) {
  struct Case {
    std::uint32_t value;
    int bits;
    std::uint32_t wide;
  };
  for (const Case c : {Case{31, 5, 0xFF}, Case{16, 5, 0x84}, Case{0, 5, 0}, Case{63, 6, 0xFF},
                       Case{32, 6, 0x82}, Case{1, 1, 0xFF}, Case{5, 3, 0xB6}, Case{0xAB, 8, 0xAB},
                       Case{0x3FF, 10, 0xFF}, Case{0, 0, 0}})
    EXPECT_EQ(graphics::WidenChannel(c.value, c.bits), c.wide) << c.value << "/" << c.bits;
}

// What files that Windows tools write read as: 16-bit white is white, and a palette may declare
// more entries than the depth can index (or fewer, leaving the others black).
TEST_F(PictureTest, FilesOfWindowsToolsReadAsTheyShowThere) {
  std::vector<std::uint32_t> grey_palette;
  for (std::uint32_t i = 0; i < 259; ++i) grey_palette.push_back(i < 256 ? i * 0x010101 : 0xABCDEF);
  const std::vector<std::uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::uint32_t> pixels;  // one row, 0xRRGGBB
  };
  const Case cases[] = {
      {"16 bits, 5 per colour", Dib(3, 1, 16, 0, {}, 0, Words16({0x7FFF, 0x4210, 0x001F})),
       {0xFFFFFF, 0x848484, 0x0000FF}},
      {"16 bits, masks 5-6-5", Dib(3, 1, 16, 3, masks565, 0, Words16({0xFFFF, 0x07E0, 0x8410})),
       {0xFFFFFF, 0x00FF00, 0x848284}},
      {"8 bits declaring 259 palette entries",
       Dib(3, 1, 8, 0, grey_palette, 259, Row(std::string("\x00\x07\xFF", 3))), {0x000000, 0x070707, 0xFFFFFF}},
      {"4 bits declaring 20 palette entries",
       Dib(3, 1, 4, 0, std::vector<std::uint32_t>(grey_palette.begin(), grey_palette.begin() + 20),
           20, Row("\x0F\x30")),
       {0x000000, 0x0F0F0F, 0x030303}},
      {"8 bits declaring 2 entries, using a third",
       Dib(3, 1, 8, 0, {0xFF0000, 0x00FF00}, 2, Row(std::string("\x01\x00\x05", 3))),
       {0x00FF00, 0xFF0000, 0x000000}},
      {"1 bit", Dib(3, 1, 1, 0, {0x000000, 0xFFFFFF}, 0, Row("\xA0")),
       {0xFFFFFF, 0x000000, 0xFFFFFF}},
      {"8 bits run-length encoded",
       Dib(3, 1, 8, 1, {0x111111, 0x222222, 0x333333}, 3, std::string("\x02\x01\x00\x00\x00\x01", 6)),
       {0x222222, 0x222222, 0x111111}},
  };
  for (const Case& c : cases) {
    vcl::TBitmap bitmap;
    try {
      bitmap.LoadFromFile(Write("tool.bmp", c.file));
    } catch (const vcl::Exception& e) {
      ADD_FAILURE() << c.what << ": " << e.Message;
      continue;
    }
    EXPECT_EQ(AllPixels(bitmap), c.pixels) << c.what;
  }
}

// A bound keeps no more of a picture than its user shows: the top-left corner of one drawn
// unscaled, evenly spread pixels of one drawn scaled (the nearest, as drawing samples).
TEST_F(PictureTest, APictureIsKeptNoLargerThanItsBound) {
  // 4 by 2: row 0 is 0x0000x0, row 1 is 0x0100x0 (x the column).
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) pixels.push_back(y << 16 | x << 4);
  struct Case {
    const char* what;
    graphics::PictureBound bound;
    std::vector<std::uint32_t> kept;
    int width;
  };
  const Case cases[] = {
      {"cut", {2, 1, false}, {0x000000, 0x000010}, 2},
      {"sampled", {2, 1, true}, {0x010010, 0x010030}, 2},
      {"larger than the picture", {10, 10, true}, pixels, 4},
  };
  for (const std::string& file : {BmpFile(4, pixels), BmpFile(4, pixels, 8), BmpFile(4, pixels, 24, true)})
    for (const Case& c : cases) {
      vcl::TBitmap bitmap;
      bitmap.LoadFromFile(Write("big.bmp", file), c.bound);
      EXPECT_EQ(bitmap.Width(), c.width) << c.what;
      EXPECT_EQ(AllPixels(bitmap), c.kept) << c.what;
    }
  // Run-length data is cut and sampled alike: 4 pixels of colour 1 in the bottom row, then 3 of
  // colour 2 and one of colour 0 in the top one.
  const std::string rle = Dib(4, 2, 8, 1, {0x000000, 0x0000FF, 0x00FF00}, 3,
                              std::string("\x04\x01\x00\x00\x03\x02\x01\x00\x00\x01", 10));
  vcl::TBitmap bitmap;
  bitmap.LoadFromFile(Write("rle.bmp", rle), {3, 2, true});
  EXPECT_EQ(AllPixels(bitmap),
            (std::vector<std::uint32_t>{0x00FF00, 0x00FF00, 0x000000, 0x0000FF, 0x0000FF, 0x0000FF}));
}

TEST_F(PictureTest, WhatIsNoWholeBitmapRaisesTheClassLibraryErrorAndKeepsThePicture) {
  const std::string good = BmpFile(3, kPixels);
  // good with the 32-bit field at offset at set to value.
  const auto with = [](std::string file, std::size_t at, std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return file.replace(at, 4, bytes);
  };
  QImage png(2, 2, QImage::Format_RGB32);
  png.fill(Qt::red);
  QByteArray png_bytes;
  QBuffer buffer(&png_bytes);
  buffer.open(QIODevice::WriteOnly);
  png.save(&buffer, "PNG");

  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"text", "this is not a picture, only words in a file named like one"},
      {"a PNG picture", png_bytes.toStdString()},
      {"the signature alone", "BM"},
      {"headers without pixels", good.substr(0, 54)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"an unknown header size", with(good, 14, 99)},
      {"a width of 0", with(good, 18, 0)},
      {"60000 by 60000 pixels in a small file", with(with(good, 18, 60000), 22, 60000)},
      {"pixels said to lie past the end", with(good, 10, 4096)},
      {"an embedded JPEG", with(good, 30, 4)},
      {"run-length data longer than the file", with(with(BmpFile(3, kPixels, 8), 30, 1), 34, 500)},
  };
  for (const auto& [what, content] : cases) {
    vcl::TBitmap bitmap;
    bitmap.LoadFromFile(Write("good.bmp", good));
    const std::string path = Write("bad.bmp", content);
    try {
      bitmap.LoadFromFile(path);
      ADD_FAILURE() << what << ": loaded";
    } catch (const vcl::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, "Bitmap image is not valid") << what;
    }
    EXPECT_EQ(AllPixels(bitmap), kPixels) << what;

    vcl::TPicture picture;
    picture.LoadFromFile(dir_ / "good.bmp");
    EXPECT_THROW(picture.LoadFromFile(path), vcl::EInvalidGraphic) << what;
    ASSERT_NE(picture.Graphic(), nullptr) << what;
    EXPECT_EQ(picture.Width(), 3) << what;
  }

  // A 3 GiB file (sparse, so that it costs no disk) that begins like the good one is refused
  // without being read into memory.
  const std::string huge = Write("huge.bmp", good);
  std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);
  vcl::TBitmap bitmap;
  EXPECT_THROW(bitmap.LoadFromFile(huge), vcl::EInvalidGraphic);
}

TEST_F(PictureTest, PictureLoadsBitmapsByTheirExtensionOnly) {
  const std::string bitmap = BmpFile(3, kPixels);
  vcl::TPicture picture;
  picture.LoadFromFile(Write("BAR2H.BMP", bitmap));
  EXPECT_EQ(AllPixels(*picture.Bitmap()), kPixels);

  try {
    picture.LoadFromFile(Write("bar2H.png", bitmap));
    ADD_FAILURE() << "loaded";
  } catch (const vcl::EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "Unknown picture file extension (.png)");
  }
  EXPECT_THROW(picture.LoadFromFile(Write("bar2H", bitmap)), vcl::EInvalidGraphic);
  try {
    picture.LoadFromFile(dir_ / "missing.bmp");
    ADD_FAILURE() << "loaded";
  } catch (const vcl::EFOpenError& e) {
    EXPECT_NE(e.Message.find("Cannot open file \"" + dir_ / "missing.bmp" + "\""),
              std::string::npos)
        << e.Message;
  }
  EXPECT_EQ(picture.Width(), 3);
}

TEST_F(PictureTest, PictureTellsOfEveryChangeAndClearsToNothing) {
  vcl::TPicture picture;
  int changes = 0;
  picture.OnChange = [&] { ++changes; };
  picture.LoadFromFile(Write("a.bmp", BmpFile(3, kPixels)));
  EXPECT_EQ(changes, 1);
  // A change made to the graphic in place is a change of the picture.
  picture.Bitmap()->Assign(nullptr);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(picture.Bitmap()->Empty());
  vcl::TPicture copy;
  copy.Assign(&picture);
  picture.Assign(nullptr);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
  // Asking for an icon replaces the bitmap with an empty icon.
  copy.LoadFromFile(dir_ / "a.bmp");
  EXPECT_TRUE(copy.Icon()->Empty());
  EXPECT_EQ(dynamic_cast<vcl::TBitmap*>(copy.Graphic()), nullptr);
}

// count pictures side by side, picture k filled with 0x100000 * k, plus its row number.
vcl::TBitmap* Strip(vcl::TBitmap& bitmap, int count, int width = 16, int height = 16) {
  QImage image(width * count, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * count; ++x)
      image.setPixel(x, y, 0xFF000000u | (0x100000u * (x / width) + y));
  bitmap.SetImage(image);
  return &bitmap;
}

TEST(ImageList, StripOfEqualPicturesGivesEachAsIconAndBitmap) {
  // The gauge's icons for the notification area come in one strip of ten.
  vcl::TImageList list(16, 16);
  vcl::TBitmap strip;
  EXPECT_EQ(list.Add(*Strip(strip, 10)), 0);
  EXPECT_EQ(list.Add(*Strip(strip, 1)), 10);
  ASSERT_EQ(list.Count(), 11);

  for (int k : {0, 4, 9, 10}) {
    const std::uint32_t colour = 0x100000u * (k == 10 ? 0 : k);
    vcl::TIcon icon;
    list.GetIcon(k, &icon);
    ASSERT_EQ(icon.Width(), 16);
    const graphics::IconPixels* pixels = graphics::OwnPixels(icon.Handle());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->argb[0], 0xFF000000u | colour) << k;
    EXPECT_EQ(pixels->argb[15 * 16 + 15], 0xFF000000u | (colour + 15)) << k;

    vcl::TBitmap bitmap;
    list.GetBitmap(k, &bitmap);
    EXPECT_EQ(bitmap.Width(), 16);
    EXPECT_EQ(Rgb(bitmap, 15, 15), colour + 15) << k;
  }

  // An icon handed on (as to the notification area) keeps its picture when the list and the
  // first icon are gone.
  HICON copy = nullptr;
  {
    vcl::TIcon icon;
    list.GetIcon(3, &icon);
    copy = icon.CopyHandle();
    list.Clear();
  }
  ASSERT_NE(graphics::OwnPixels(copy), nullptr);
  EXPECT_EQ(graphics::OwnPixels(copy)->argb[0], 0xFF300000u);
  DestroyIcon(copy);
}

TEST(ImageList, WrongSizesAndIndexesRaiseAndChangeNothing) {
  vcl::TImageList list(16, 16);
  vcl::TBitmap bitmap;
  list.Add(*Strip(bitmap, 2));
  const std::pair<const char*, std::function<void()>> wrong[] = {
      {"empty", [&] { bitmap.Assign(nullptr); }},
      {"a column too wide", [&] { Strip(bitmap, 1, 17); }},
      {"a row too short", [&] { Strip(bitmap, 1, 16, 15); }},
  };
  for (const auto& [what, make] : wrong) {
    make();
    try {
      list.Add(bitmap);
      ADD_FAILURE() << what << ": added";
    } catch (const vcl::EInvalidOperation& e) {
      EXPECT_EQ(e.Message, "Invalid image size") << what;
    }
    EXPECT_EQ(list.Count(), 2) << what;
  }

  vcl::TIcon icon;
  list.GetIcon(1, &icon);
  const HICON before = icon.Handle();
  for (int index : {-1, 2}) {
    try {
      list.GetIcon(index, &icon);
      ADD_FAILURE() << index;
    } catch (const vcl::EInvalidOperation& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  EXPECT_EQ(icon.Handle(), before);
  EXPECT_THROW(vcl::TImageList(0, 16), vcl::EInvalidOperation);
}

}  // namespace
