// The drawing of skin pictures, shared by the standard skin (built into the program) and by the
// generator of the skins shipped beside it, so that they look alike.
//
// Every picture is drawn horizontal, the bar growing rightwards with its light edge on top;
// Vertical() turns it a quarter anticlockwise into its twin, which grows upwards with its light
// edge on the left. All pictures are opaque (a skin's bitmap file has no transparency): the corners
// that round a cap are painted in the track's colour, which is what lies under the bar's ends.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

namespace skin_art {

struct Palette {
  QRgb frame_light;  // the window's frame, top and left
  QRgb frame_dark;   // bottom and right
  QRgb panel;        // the window around the track
  QRgb track;        // the channel the bar runs in
  QRgb mark;         // scale marks and the chip drawn in the margin
  QRgb light;        // the bar's light edge
  QRgb body;         // the bar's colour below its edge
  QRgb shade;        // the bar's far edge
};

inline constexpr Palette kBlue = {0xff4b5766, 0xff262d36, 0xff14181e, 0xff06080b,
                                  0xff3a4552, 0xffc4f0ff, 0xff43b8f5, 0xff11508f};
inline constexpr Palette kEmber = {0xff5c4330, 0xff2e2118, 0xff19130f, 0xff080504,
                                   0xff57402d, 0xffffe3a8, 0xffffa03a, 0xffa63c0c};
inline constexpr Palette kSignal = {0xff48535a, 0xff20262a, 0xff101417, 0xff050607,
                                    0xff38444b, 0xffe9fbe9, 0xff3ccf6e, 0xff1a6b38};

// A window of size with the track (the whole course of the bar, 100 pixels long) inside it: a
// bevelled frame, the recessed track, a scale at every tenth (in the track's bottom row when there
// is no room under it) and a memory chip in the margin before the track.
QImage Background(QSize size, QRect track, const Palette& palette);

// The bar body, 1 pixel long, for stretching to the bar's length.
QImage Body(int thickness, const Palette& palette);
// The caps that round the bar's ends: the start cap 2 pixels long, the end cap 3.
QImage StartCap(int thickness, const Palette& palette);
QImage EndCap(int thickness, const Palette& palette);

// A meter's body drawn at its full length, for showing unstretched: lit segments 3 pixels long with
// a 1-pixel gap, green at the start, through yellow, to red at the end.
QImage MeterBody(int length, int thickness, const Palette& palette);
// A meter's end cap: a light needle between two gaps, 3 pixels long.
QImage NeedleCap(int thickness, const Palette& palette);

// A horizontal picture turned into its vertical twin (width and height swap).
QImage Vertical(const QImage& horizontal);

}  // namespace skin_art
