/*
 * Draws the gauge's pictures pixel by pixel from a palette and a few sizes: the background with
 * its track, scale and chip, and the pieces of the bar. The plain body and its caps take their row
 * colours from the same helper, so their shading meets without a seam. Everything is drawn lying
 * down; Vertical turns a finished picture upright. Each public function returns a new image and
 * keeps nothing between calls.
 */
#include "gauge/window/SkinArt.h"

#include <QColor>
#include <algorithm>

namespace skin_art {
namespace {

// a when t is 0, b when t is 1.
QRgb Mix(QRgb a, QRgb b, double t) {
  // Adding 0.5 before the cut rounds to the nearest value: 10 to 20 at 0.66 is 16.6, giving 17.
  // This holds for t from 0 to 1, where no channel turns negative.
  const auto channel = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)),
              channel(qBlue(a), qBlue(b)));
}

QImage Filled(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

void FillRect(QImage& image, QRect rect, QRgb colour) {
  // Clipping keeps setPixel inside the image; a rectangle wholly outside becomes empty and draws
  // nothing.
  rect &= image.rect();
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) image.setPixel(x, y, colour);
}

// The bar's colour in row y of its thickness: a light edge, a softer row under it, then the body
// darkening to the far edge.
QRgb BarRow(int y, int thickness, const Palette& p) {
  if (thickness == 1) return p.body;
  if (y == 0) return p.light;
  if (y == 1 && thickness > 3) return Mix(p.body, p.light, 0.3);
  // At thickness 8 the darkening starts at row 2 over a span of 5: row 2 is pure body, row 4 is
  // 0.34 of the way to the shade and row 7 is 0.85. At thickness 2 the span would be 0, hence the
  // lower limit of 1.
  const int first = thickness > 3 ? 2 : 1;
  const int span = std::max(1, thickness - 1 - first);
  return Mix(p.body, p.shade, static_cast<double>(y - first) / span * 0.85);
}

// A cap's outer column: darker, its corners the track's colour, which rounds the bar's end.
QRgb OuterColumn(int y, int thickness, const Palette& p) {
  // At thickness 2 both rows would be corners and the whole column would vanish into the track.
  if (thickness > 2 && (y == 0 || y == thickness - 1)) return p.track;
  return Mix(BarRow(y, thickness, p), p.shade, 0.45);
}

// The column next to it, its corners half rounded.
QRgb InnerColumn(int y, int thickness, const Palette& p) {
  if (thickness > 4 && (y == 0 || y == thickness - 1))
    return Mix(BarRow(y, thickness, p), p.track, 0.5);
  return BarRow(y, thickness, p);
}

void DrawChip(QImage& image, QRect area, const Palette& p) {
  // Background passes whatever room is left of the track, even none, and relies on this test to
  // skip the chip.
  if (area.width() < 5 || area.height() < 4) return;
  const int pin = area.height() >= 12 ? 2 : 1;
  // The body is held to 10 rows and 12 columns. An area of 16 by 16 gets pins of 2, a chip of 12
  // by 14 centred in it, and five pins on each long side.
  const int width = std::min(area.width() - 2, 12);
  const int height = std::min(area.height(), 10 + 2 * pin);
  const QRect chip(area.left() + (area.width() - width) / 2,
                   area.top() + (area.height() - height) / 2, width, height);
  const QRect body = chip.adjusted(0, pin, 0, -pin);
  FillRect(image, body, p.mark);
  FillRect(image, QRect(body.left(), body.top(), body.width(), 1), Mix(p.mark, p.light, 0.15));
  FillRect(image, QRect(body.left(), body.bottom(), body.width(), 1), Mix(p.mark, p.track, 0.4));
  const QRgb pin_colour = Mix(p.mark, p.panel, 0.35);
  for (int x = body.left() + 1; x < body.right(); x += 2) {
    FillRect(image, QRect(x, chip.top(), 1, pin), pin_colour);
    FillRect(image, QRect(x, body.bottom() + 1, 1, pin), pin_colour);
  }
}

}  // namespace

QImage Background(QSize size, QRect track, const Palette& p) {
  QImage image = Filled(size.width(), size.height(), p.panel);
  const int right = size.width() - 1, bottom = size.height() - 1;
  FillRect(image, QRect(0, 0, size.width(), 1), p.frame_light);
  FillRect(image, QRect(0, 0, 1, size.height()), p.frame_light);
  FillRect(image, QRect(0, bottom, size.width(), 1), p.frame_dark);
  FillRect(image, QRect(right, 1, 1, size.height() - 1), p.frame_dark);
  // Done after the four edges, whose ends share these pixels.
  for (QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
    image.setPixel(corner, Mix(p.frame_dark, p.track, 0.6));

  // A groove around the track where the panel leaves room for one.
  const bool groove = track.top() > 1 && track.left() > 1;
  // The groove is filled one pixel larger all round, then the track covers its middle and leaves a
  // ring.
  if (groove) FillRect(image, track.adjusted(-1, -1, 1, 1), Mix(p.panel, p.track, 0.55));
  FillRect(image, track, p.track);

  // The scale marks the first pixel past each tenth of the course under the track, or, with no
  // room there, each quarter faintly in the track's bottom row.
  const int room_below = bottom - 1 - (track.bottom() + (groove ? 1 : 0));
  // A height of 18 with a grooved track ending at row 12 leaves 3 rows, 14 to 16. Marks stand 10
  // pixels apart because the bar grows one pixel per percent.
  if (room_below >= 1) {
    for (int tenth = 1; tenth < 10; ++tenth) {
      const int length = std::min(room_below, tenth == 5 ? 3 : 2);
      FillRect(image, QRect(track.left() + tenth * 10, bottom - room_below, 1, length),
               tenth == 5 ? Mix(p.mark, p.light, 0.2) : p.mark);
    }
  } else {
    // These pixels bypass FillRect's clipping, so the track's left plus 75 must lie within the
    // image.
    for (int quarter = 1; quarter < 4; ++quarter)
      image.setPixel(track.left() + quarter * 25, track.bottom(), Mix(p.track, p.mark, 0.7));
  }

  // Leaves one column of panel between the chip's area and the groove, or the track when there is
  // no groove.
  const int margin_right = track.left() - (groove ? 3 : 2);
  DrawChip(image, QRect(QPoint(2, 1), QPoint(margin_right, bottom - 1)), p);
  return image;
}

// One column will do: a row has the same colour along the bar, so stretching does not alter it.
QImage Body(int thickness, const Palette& p) {
  QImage image = Filled(1, thickness, p.body);
  for (int y = 0; y < thickness; ++y) image.setPixel(0, y, BarRow(y, thickness, p));
  return image;
}

QImage StartCap(int thickness, const Palette& p) {
  QImage image = Filled(2, thickness, p.body);
  for (int y = 0; y < thickness; ++y) {
    image.setPixel(0, y, OuterColumn(y, thickness, p));
    image.setPixel(1, y, InnerColumn(y, thickness, p));
  }
  return image;
}

// Runs from the body outwards, the reverse of StartCap. Its three columns match the 3 pixels
// LayOutBar steps back from the bar's end.
QImage EndCap(int thickness, const Palette& p) {
  QImage image = Filled(3, thickness, p.body);
  for (int y = 0; y < thickness; ++y) {
    image.setPixel(0, y, BarRow(y, thickness, p));
    image.setPixel(1, y, InnerColumn(y, thickness, p));
    image.setPixel(2, y, OuterColumn(y, thickness, p));
  }
  return image;
}

QImage MeterBody(int length, int thickness, const Palette& p) {
  QImage image = Filled(length, thickness, p.track);
  for (int x = 0; x < length; ++x) {
    if (x % 4 == 3) continue;  // the gap between segments
    const double along = length > 1 ? static_cast<double>(x) / (length - 1) : 0;
    // The hue falls from 125, green, at the start towards 0, red, at the far end.
    const QRgb lit = QColor::fromHsv(static_cast<int>(125 * (1 - along)), 210, 235).rgb();
    for (int y = 0; y < thickness; ++y) {
      const double down = thickness > 1 ? static_cast<double>(y) / (thickness - 1) : 0.5;
      image.setPixel(x, y, y == 0 ? Mix(lit, 0xffffffff, 0.5) : Mix(lit, 0xff000000, down * 0.4));
    }
  }
  return image;
}

// The outer columns keep the track's colour, which sets the needle apart from the segments beside
// it.
QImage NeedleCap(int thickness, const Palette& p) {
  QImage image = Filled(3, thickness, p.track);
  for (int y = 0; y < thickness; ++y) {
    const bool end = y == 0 || y == thickness - 1;
    image.setPixel(1, y, end && thickness > 3 ? Mix(p.light, p.track, 0.4) : p.light);
  }
  return image;
}

// A quarter turn counter-clockwise: the top row takes the source's last column, so the bar's right
// end points up, and 140 by 18 becomes 18 by 140.
QImage Vertical(const QImage& horizontal) {
  const int width = horizontal.width(), height = horizontal.height();
  QImage image(height, width, horizontal.format());
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < height; ++x) image.setPixel(x, y, horizontal.pixel(width - 1 - y, x));
  return image;
}

}  // namespace skin_art
