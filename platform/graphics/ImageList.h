// The class library's image list: pictures of one size, kept in order, handed out as bitmaps or
// icons (the gauge's icons for the notification area, a skin's standard pictures).
#pragma once

#include <QImage>
#include <vector>

#include "platform/graphics/Picture.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

// An operation that the object cannot do in its present state.
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

class TImageList {
 public:
  // The size of every picture of the list; a size under 1 raises EInvalidOperation
  // (SInvalidImageSize).
  explicit TImageList(int width = 16, int height = 16);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds the pictures that bitmap holds side by side, left to right: one when it is as wide as
  // the list, n when it is n times as wide. Returns the index of the first. A bitmap of any other
  // size (or an empty one) raises EInvalidOperation (SInvalidImageSize) and adds nothing.
  int Add(const TBitmap& bitmap);
  void Delete(int index);
  void Clear() { images_.clear(); }

  // Copies picture index into target. An index out of range raises EInvalidOperation
  // (SListIndexError) and leaves target as it was.
  void GetBitmap(int index, TBitmap* target) const;
  void GetIcon(int index, TIcon* target) const;

 private:
  const QImage& At(int index) const;

  int width_;
  int height_;
  std::vector<QImage> images_;
};

}  // namespace vcl
