/*
 * Checks the pictures built into the program: their sizes, and the look of the ten gauge icons.
 * The sizes are read by drawing each list's one image into a bitmap. The icons are judged by their
 * pixels instead, with FillShare turning an icon into the filled share of its column. Successive
 * shares must fall, so the order of the icons in their list is part of what is tested.
 */
#include "gauge/window/StandardSkin.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

TEST(StandardSkin, EachPictureHasItsListsSize) {
  struct Case {
    SkinPicture picture;
    int width, height;
  };
  const Case cases[] = {
      {SkinPicture::fond, 126, 8},     {SkinPicture::fondvert, 8, 126},
      {SkinPicture::bordgauche, 2, 6}, {SkinPicture::Bar, 1, 6},
      {SkinPicture::borddroit, 3, 6},  {SkinPicture::bordbas, 6, 2},
      {SkinPicture::barvert, 6, 1},    {SkinPicture::bordhaut, 6, 3},
  };
  const StandardSkin& skin = TheStandardSkin();
  for (const Case& c : cases) {
    const vcl::TImageList& list = skin.List(c.picture);
    SCOPED_TRACE(static_cast<int>(c.picture));
    ASSERT_EQ(list.Count(), 1);
    vcl::TBitmap bitmap;
    list.GetBitmap(0, &bitmap);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
  }
}

// The rows of the icon that show the fill (coloured pixels: the frame and the empty part are grey),
// as a share of the rows that the column spans.
double FillShare(const QImage& icon) {
  int column_rows = 0, filled_rows = 0;
  for (int y = 0; y < icon.height(); ++y) {
    bool opaque = false, coloured = false;
    for (int x = 0; x < icon.width(); ++x) {
      const QColor c = QColor::fromRgba(icon.pixel(x, y));
      opaque |= c.alpha() == 255;
      // Saturation above 0.3 tells the coloured fill from the grey parts, and transparent pixels
      // are left out whatever their colour.
      coloured |= c.alpha() == 255 && c.hsvSaturationF() > 0.3;
    }
    column_rows += opaque;
    filled_rows += coloured;
  }
  // Three coloured rows in a column of twelve give 0.25; an icon without opaque pixels gives 0
  // instead of dividing by zero.
  return column_rows ? static_cast<double>(filled_rows) / column_rows : 0;
}

TEST(StandardSkin, GaugeIconsEmptyFromNearlyFullToNearlyEmpty) {
  const vcl::TImageList& icons = TheStandardSkin().iconlist1;
  ASSERT_EQ(icons.Count(), 10);
  ASSERT_EQ(icons.Width(), 16);
  ASSERT_EQ(icons.Height(), 16);
  std::vector<double> shares;
  for (int k = 0; k < 10; ++k) {
    vcl::TBitmap bitmap;
    icons.GetBitmap(k, &bitmap);
    shares.push_back(FillShare(bitmap.Image()));
    // The notification area's own colour shows around the column.
    EXPECT_EQ(qAlpha(bitmap.Image().pixel(0, 0)), 0) << k;
    if (k > 0) {
      EXPECT_LT(shares[k], shares[k - 1]) << k;
    }
  }
  EXPECT_GE(shares.front(), 0.75);
  EXPECT_GT(shares.back(), 0);
  EXPECT_LE(shares.back(), 0.15);
}

}  // namespace
