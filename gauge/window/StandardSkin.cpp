#include "gauge/window/StandardSkin.h"

#include <cmath>

#include "gauge/window/SkinArt.h"

namespace {

void AddPicture(vcl::TImageList& list, QImage image) {
  vcl::TBitmap bitmap;
  bitmap.SetImage(std::move(image));
  list.Add(bitmap);
}

QRgb Mix(QRgb a, QRgb b, double t) {
  const auto channel = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)),
               channel(qBlue(a), qBlue(b)), channel(qAlpha(a), qAlpha(b)));
}

// A memory chip standing upright, filled from the bottom with rows of the bar's colours: a frame
// light enough for a dark panel and dark enough for a light one, pins on both sides.
QImage GaugeIcon(int filled_rows, const skin_art::Palette& p) {
  constexpr int kLeft = 3, kRight = 12, kTop = 1, kBottom = 14;  // the frame
  constexpr QRgb kFrame = 0xffc9d3dc, kPin = 0xff8d98a3, kEmpty = 0xe6151a21;
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = kTop; y <= kBottom; ++y)
    for (int x = kLeft; x <= kRight; ++x) {
      const bool corner = (x == kLeft || x == kRight) && (y == kTop || y == kBottom);
      const bool edge = x == kLeft || x == kRight || y == kTop || y == kBottom;
      if (!corner) image.setPixel(x, y, edge ? kFrame : kEmpty);
    }
  for (int y = kTop + 2; y < kBottom; y += 3)
    for (int x : {kLeft - 2, kLeft - 1, kRight + 1, kRight + 2}) image.setPixel(x, y, kPin);

  const int first_filled = kBottom - filled_rows;
  for (int y = first_filled; y < kBottom; ++y)
    for (int x = kLeft + 1; x < kRight; ++x) {
      // Light on the left, as the vertical bar is.
      const double across = static_cast<double>(x - kLeft - 1) / (kRight - kLeft - 2);
      QRgb colour = across < 0.15 ? p.light : Mix(p.body, p.shade, (across - 0.15) * 0.8);
      if (y == first_filled) colour = Mix(colour, p.light, 0.45);  // the level's surface
      image.setPixel(x, y, colour);
    }
  return image;
}

}  // namespace

StandardSkin::StandardSkin() {
  using namespace skin_art;
  const Palette& p = kBlue;
  const QImage background =
      Background(QSize(kHorizontal.width, kHorizontal.height),
                 QRect(kHorizontal.x, kHorizontal.y, 100, kHorizontal.bar_thickness), p);
  AddPicture(fondlist, background);
  AddPicture(fondvertlist, Vertical(background));
  AddPicture(bordg, StartCap(6, p));
  AddPicture(barlist, Body(6, p));
  AddPicture(bordd, EndCap(6, p));
  AddPicture(bordvertb, Vertical(StartCap(6, p)));
  AddPicture(barvertlist, Vertical(Body(6, p)));
  AddPicture(bordverth, Vertical(EndCap(6, p)));

  // Icon k stands for 90 - 10k to 99 - 10k percent (0 also for 100): the column holds about the
  // middle of its range, rounded to the 12 rows inside the frame, so 0 is nearly full and 9
  // shows a single row.
  for (int k = 0; k < 10; ++k)
    AddPicture(iconlist1, GaugeIcon(static_cast<int>(std::lround(12 * (95 - 10 * k) / 100.0)), p));
}

const vcl::TImageList& StandardSkin::List(SkinPicture picture) const {
  switch (picture) {
    case SkinPicture::fond:
      return fondlist;
    case SkinPicture::fondvert:
      return fondvertlist;
    case SkinPicture::Bar:
      return barlist;
    case SkinPicture::borddroit:
      return bordd;
    case SkinPicture::barvert:
      return barvertlist;
    case SkinPicture::bordgauche:
      return bordg;
    case SkinPicture::bordhaut:
      return bordverth;
    case SkinPicture::bordbas:
      return bordvertb;
  }
  return fondlist;
}

const StandardSkin& TheStandardSkin() {
  static const StandardSkin skin;
  return skin;
}
