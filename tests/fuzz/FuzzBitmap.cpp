// The bitmap file reader on any bytes: whole, cut to a corner and sampled down, as skins load it.
// Besides memory safety, what it returns must be what it promises.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/graphics/BmpReader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Decode(std::span<const std::uint8_t> file, graphics::PictureBound bound) {
  const auto pixels = graphics::DecodeBmp(file, bound);
  if (!pixels) return;
  Check(pixels->width >= 1 && pixels->height >= 1);
  Check(pixels->width <= bound.width && pixels->height <= bound.height);
  Check(pixels->argb.size() ==
        static_cast<std::size_t>(pixels->width) * static_cast<std::size_t>(pixels->height));
  if (!pixels->alpha)
    for (const std::uint32_t p : pixels->argb) Check(p >> 24 == 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  // Large enough for every picture the fuzzer makes, small enough for thousands a second.
  Decode(file, {1024, 1024, false});
  Decode(file, {13, 7, false});
  Decode(file, {100, 6, true});
  Decode(file, {1, 1, true});
  return 0;
}
