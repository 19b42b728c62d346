/*
 * Cuts strips into equally sized images and hands them out by index. Delete and both getters go
 * through At, which raises on a bad index before anything changes, even when the target is null.
 */
#include "platform/graphics/ImageList.h"

#include <cstring>

#include "platform/graphics/Icon.h"
#include "platform/vcl/ResStrings.h"

namespace vcl {

TImageList::TImageList(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1) throw EInvalidOperation(SInvalidImageSize);
}

int TImageList::Add(const TBitmap& bitmap) {
  const QImage& strip = bitmap.Image();
  if (strip.isNull() || strip.height() != height_ || strip.width() % width_ != 0)
    throw EInvalidOperation(SInvalidImageSize);
  const int first = Count();
  // With 16 by 16 pictures, a 48 by 16 strip is cut at x = 0, 16 and 32; added to a list of two,
  // it returns 2.
  for (int x = 0; x < strip.width(); x += width_)
    images_.push_back(strip.copy(x, 0, width_, height_));
  return first;
}

void TImageList::Delete(int index) {
  // Called only for its range check.
  At(index);
  images_.erase(images_.begin() + index);
}

const QImage& TImageList::At(int index) const {
  if (index < 0 || index >= Count()) throw EInvalidOperation(SListIndexError, {index});
  return images_[static_cast<std::size_t>(index)];
}

void TImageList::GetBitmap(int index, TBitmap* target) const {
  const QImage& image = At(index);
  if (target) target->SetImage(image);
}

void TImageList::GetIcon(int index, TIcon* target) const {
  // This format stores each pixel as one 0xAARRGGBB word, which lets whole rows be copied into
  // IconPixels.
  const QImage image = At(index).convertToFormat(QImage::Format_ARGB32);
  if (!target) return;
  graphics::IconPixels pixels{
      width_, height_, std::vector<std::uint32_t>(static_cast<std::size_t>(width_) * height_)};
  for (int y = 0; y < height_; ++y)
    std::memcpy(&pixels.argb[static_cast<std::size_t>(y) * width_], image.constScanLine(y),
                static_cast<std::size_t>(width_) * 4);
  target->SetHandle(graphics::CreatePixelIcon(std::move(pixels)));
}

}  // namespace vcl
