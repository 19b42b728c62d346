// Windows bitmap files made byte by byte, so that a test knows exactly what a reader is given:
// picture files for the graphics and the skins, and broken ones made from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// pixels: rows from the top, each 0xRRGGBB. bits: 24 or 32, or 8 with a palette of the colours
// used (at most 256). Rows are stored from the bottom unless top_down.
inline std::string BmpFile(int width, const std::vector<std::uint32_t>& pixels, int bits = 24,
                           bool top_down = false) {
  const int height = static_cast<int>(pixels.size()) / width;
  std::vector<std::uint32_t> palette;
  if (bits == 8)
    for (std::uint32_t p : pixels)
      if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
  const int row = (width * bits + 31) / 32 * 4;
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
  std::string file;
  const auto put = [&file](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  file += "BM";
  put(offset + static_cast<std::uint32_t>(row * height), 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(top_down ? -height : height), 4);
  put(1, 2);
  put(static_cast<std::uint32_t>(bits), 2);
  put(0, 4);  // no compression
  put(static_cast<std::uint32_t>(row * height), 4);
  put(2835, 4);  // 72 dots per inch
  put(2835, 4);
  put(static_cast<std::uint32_t>(palette.size()), 4);
  put(0, 4);
  for (std::uint32_t p : palette) put(p, 4);  // blue, green, red, 0 in the file's byte order
  for (int r = 0; r < height; ++r) {
    const int y = top_down ? r : height - 1 - r;
    const std::size_t start = file.size();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
      if (bits == 8)
        put(static_cast<std::uint32_t>(std::find(palette.begin(), palette.end(), p) -
                                       palette.begin()),
            1);
      else
        put(p, bits / 8);
    }
    file.resize(start + static_cast<std::size_t>(row), '\0');
  }
  return file;
}

}  // namespace testing_support
