// The Windows bitmap file reader: a file's bytes in, its pixels out, with no other library. Reads
// the old OS/2 header and the Windows headers up to version 5; 1, 4 and 8 bits through a palette,
// 16, 24 and 32 bits direct, plain rows, colour masks, and run-length encoding of 8 and 4 bits.
//
// A picture is read only as far as its user can show it (PictureBound): a picture drawn unscaled
// is cut to the bound's top-left corner, one drawn scaled is sampled down to the bound, nearest
// pixel, as drawing would sample it. Only the rows and columns kept are read, so a huge file costs
// the pixels kept and the pages of the file they lie on.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace graphics {

struct PictureBound {
  int width = INT_MAX, height = INT_MAX;
  bool scaled = false;  // drawn stretched to its box: sampled down, not cut
};

struct BmpPixels {
  int width = 0, height = 0;
  bool alpha = false;  // the file gives each pixel an alpha (colour masks with an alpha mask)
  std::vector<std::uint32_t> argb;  // rows from the top, 0xAARRGGBB, alpha 0xFF when !alpha
};

// The most pixels one picture may hold: what a 256 MB picture of 32-bit pixels holds.
inline constexpr std::int64_t kMaxBmpPixels = std::int64_t{64} << 20;

// Nothing when file is not a whole bitmap: another format, a header of no known kind, a bit depth
// or compression that a bitmap cannot have, fewer bytes of pixels than the header promises, or
// more pixels to keep than kMaxBmpPixels.
std::optional<BmpPixels> DecodeBmp(std::span<const std::uint8_t> file, PictureBound bound = {});

// A colour channel of bits bits widened to 8 by repeating its high bits below it, so that the
// channel's largest value is 0xFF and its smallest 0.
std::uint32_t WidenChannel(std::uint32_t value, int bits);

}  // namespace graphics
