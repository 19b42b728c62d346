// Writes the bitmaps of the skins shipped with the gauge: make_skins SKINS_FOLDER makes
// SKINS_FOLDER/<skin>/ with the eight pictures of each. Their descriptions (index.ini) are plain
// files beside this one; the build copies them.
//
// The pictures are drawn by the code that draws the standard skin, so that a change of look is a
// change of code that a review can read, and the tree holds no binary files.
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gauge/window/SkinArt.h"

namespace {

// A Windows bitmap file as every reader takes it: the 40-byte information header, 24 bits a
// pixel, rows from the bottom, each padded to whole 32-bit words.
bool WriteBitmap(const QImage& image, const std::filesystem::path& path) {
  const int width = image.width(), height = image.height();
  const int row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t offset = 14 + 40, size = offset + static_cast<std::uint32_t>(row * height);
  std::string file;
  const auto put = [&file](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  file += "BM";
  put(size, 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);   // planes
  put(24, 2);  // bits a pixel
  put(0, 4);   // no compression
  put(static_cast<std::uint32_t>(row * height), 4);
  put(2835, 4);  // 72 dots per inch
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t start = file.size();
    for (int x = 0; x < width; ++x) put(image.pixel(x, y) & 0xFFFFFF, 3);  // blue, green, red
    file.resize(start + static_cast<std::size_t>(row), '\0');
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

struct Pictures {
  QImage back, start, body, end;
};

bool WriteSkin(const std::filesystem::path& folder, const Pictures& horizontal) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  using skin_art::Vertical;
  return WriteBitmap(horizontal.back, folder / "backH.bmp") &&
         WriteBitmap(Vertical(horizontal.back), folder / "backV.bmp") &&
         WriteBitmap(horizontal.start, folder / "bar1H.bmp") &&
         WriteBitmap(Vertical(horizontal.start), folder / "bar1V.bmp") &&
         WriteBitmap(horizontal.body, folder / "bar2H.bmp") &&
         WriteBitmap(Vertical(horizontal.body), folder / "bar2V.bmp") &&
         WriteBitmap(horizontal.end, folder / "bar3H.bmp") &&
         WriteBitmap(Vertical(horizontal.end), folder / "bar3V.bmp");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skins SKINS_FOLDER\n");
    return 2;
  }
  using namespace skin_art;
  const std::filesystem::path skins = argv[1];
  // Keep the sizes in step with each skin's index.ini.
  // Ember: larger than the standard skin in both orientations, its bar pieces stretched.
  const Pictures ember{Background(QSize(140, 18), QRect(20, 5, 100, 8), kEmber),
                       StartCap(8, kEmber), Body(8, kEmber), EndCap(8, kEmber)};
  // Signal: a segmented meter shown unstretched, horizontal only.
  const Pictures signal{Background(QSize(120, 12), QRect(10, 3, 100, 6), kSignal),
                        StartCap(6, kSignal), MeterBody(100, 6, kSignal), NeedleCap(6, kSignal)};
  if (!WriteSkin(skins / "Ember", ember) || !WriteSkin(skins / "Signal", signal)) {
    std::fprintf(stderr, "make_skins: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
