// The class library's pictures: bitmaps read from Windows bitmap files (BmpReader.h), icons
// holding an icon handle, and the picture that holds either (what an image control shows).
#pragma once

#include <QIcon>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/BmpReader.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/WinDef.h"

class QPainter;
class QRect;

namespace graphics {

// The picture of an icon handle: a theme icon from the desktop's icon theme (or the freedesktop
// fallback theme when the session names none), a picture file or Qt resource by its path, or the
// handle's own pixels. Empty for a null handle.
QIcon IconPicture(HICON icon);

}  // namespace graphics

namespace vcl {

// A file that is not a picture of its kind.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

class TGraphic {
 public:
  TGraphic() = default;
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Draws the picture scaled to rect.
  virtual void Draw(QPainter& painter, const QRect& rect) const = 0;
  // A new graphic of the same kind with the same picture.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  // Runs after each change of the picture.
  std::function<void()> OnChange;

 protected:
  void Changed() const {
    if (OnChange) OnChange();
  }
};

class TBitmap : public TGraphic {
 public:
  bool Empty() const override { return image_.isNull(); }
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  // Unscaled pixels stay sharp: a bar one pixel long stretched to its length keeps its colours.
  void Draw(QPainter& painter, const QRect& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;

  // Reads a Windows bitmap file by its path's bytes (graphics::DecodeBmp), keeping no more of it
  // than bound. A file that cannot be opened raises EFOpenError (SFOpenError); one that is not a
  // whole bitmap (another format, a broken header, fewer pixels than its header promises) raises
  // EInvalidGraphic (SInvalidBitmap). On failure the bitmap keeps the picture it had.
  void LoadFromFile(const std::string& path, graphics::PictureBound bound = {});
  // Copies source's picture; null empties the bitmap.
  void Assign(const TBitmap* source);

  const QImage& Image() const { return image_; }
  void SetImage(QImage image);

 private:
  QImage image_;
};

// An icon picture, owning its icon handle.
class TIcon : public TGraphic {
 public:
  // The size of an icon named from the theme, which has no size of its own: the desktop's large
  // icon.
  static constexpr int kNamedIconSize = 32;

  TIcon() = default;
  ~TIcon() override;

  bool Empty() const override { return handle_ == nullptr; }
  int Width() const override;
  int Height() const override;
  void Draw(QPainter& painter, const QRect& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;

  HICON Handle() const { return handle_; }
  // Takes ownership of handle and releases the one held before.
  void SetHandle(HICON handle);
  // Gives up ownership of the handle; the icon is then empty.
  HICON ReleaseHandle();
  // Copies source's picture (a null or empty source empties this icon).
  void Assign(const TIcon* source);
  // A new handle to the same picture, which the caller releases with DestroyIcon; null when empty.
  HICON CopyHandle() const;

 private:
  HICON handle_ = nullptr;
};

// Holds one graphic, or none.
class TPicture {
 public:
  TPicture() = default;
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Null when the picture holds nothing.
  TGraphic* Graphic() const { return graphic_.get(); }
  // Holds a copy of graphic; null clears the picture.
  void SetGraphic(const TGraphic* graphic);
  // The graphic as a bitmap or an icon; a picture holding nothing or another kind first gets an
  // empty one of that kind.
  TBitmap* Bitmap();
  TIcon* Icon();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Reads a picture file, its kind told by its extension: ".bmp" (in any case) is a bitmap; any
  // other raises EInvalidGraphic (SUnknownExtension). Failures are those of TBitmap::LoadFromFile;
  // the picture then holds what it held before.
  void LoadFromFile(const std::string& path, graphics::PictureBound bound = {});
  // Copies source's graphic; null clears the picture.
  void Assign(const TPicture* source);

  // Runs after each change of the picture or of the graphic it holds.
  std::function<void()> OnChange;

 private:
  void Take(std::unique_ptr<TGraphic> graphic);
  void Changed() const {
    if (OnChange) OnChange();
  }

  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace vcl
