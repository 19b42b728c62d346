#include "platform/graphics/Picture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QPixmap>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/graphics/Icon.h"
#include "platform/text/Utf8.h"
#include "platform/vcl/ResStrings.h"

namespace graphics {
namespace {

QImage PixelImage(const IconPixels& pixels) {
  // Format_ARGB32 keeps each pixel as one 0xAARRGGBB word, as IconPixels does.
  return QImage(reinterpret_cast<const uchar*>(pixels.argb.data()), pixels.width, pixels.height,
                pixels.width * 4, QImage::Format_ARGB32)
      .copy();
}

}  // namespace

QIcon IconPicture(HICON icon) {
  if (const IconPixels* pixels = OwnPixels(icon))
    return QIcon(QPixmap::fromImage(PixelImage(*pixels)));
  const std::string& name = IconName(icon);
  if (name.empty()) return {};
  const QString qname = QString::fromStdString(name);
  if (qname.startsWith('/') || qname.startsWith(":/")) return QIcon(qname);
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a desktop session (a bare X server, or offscreen) Qt knows no icon theme.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
      QIcon::setFallbackThemeName("Adwaita");
  });
  return QIcon::fromTheme(qname);
}

}  // namespace graphics

namespace vcl {
namespace {

// A file's bytes, mapped when it is a regular file: the reader touches only the pages of the rows
// it keeps. Anything else (a pipe, a device) is read up to the limit.
class FileBytes {
 public:
  // Nothing read yet; errno tells why the file could not be opened.
  static std::optional<FileBytes> Open(const std::string& path, std::int64_t limit, bool* too_big) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FileBytes bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      *too_big = st.st_size > limit;
      if (!*too_big && st.st_size > 0) {
        void* mapped = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE,
                            fd, 0);
        if (mapped != MAP_FAILED) {
          bytes.mapped_ = static_cast<const std::uint8_t*>(mapped);
          bytes.size_ = static_cast<std::size_t>(st.st_size);
        }
      }
    } else {
      char chunk[65536];
      ssize_t got;
      while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        if (got < 0) continue;
        bytes.read_.insert(bytes.read_.end(), chunk, chunk + got);
        if (static_cast<std::int64_t>(bytes.read_.size()) > limit) {
          *too_big = true;
          break;
        }
      }
    }
    ::close(fd);
    return bytes;
  }
  FileBytes(FileBytes&& other) noexcept
      : mapped_(std::exchange(other.mapped_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        read_(std::move(other.read_)) {}
  FileBytes& operator=(FileBytes&&) = delete;
  ~FileBytes() {
    if (mapped_) munmap(const_cast<std::uint8_t*>(mapped_), size_);
  }
  std::span<const std::uint8_t> Span() const {
    if (mapped_) return {mapped_, size_};
    return {reinterpret_cast<const std::uint8_t*>(read_.data()), read_.size()};
  }

 private:
  FileBytes() = default;
  const std::uint8_t* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::vector<char> read_;
};

}  // namespace

void TBitmap::Draw(QPainter& painter, const QRect& rect) const {
  if (!image_.isNull()) painter.drawImage(rect, image_);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto copy = std::make_unique<TBitmap>();
  copy->image_ = image_;
  return copy;
}

void TBitmap::LoadFromFile(const std::string& path, graphics::PictureBound bound) {
  // A file larger than the largest picture kept whole is refused unread, as Qt's own reader did
  // above its allocation limit.
  constexpr std::int64_t kMaxFileSize = std::int64_t{256} << 20;
  bool too_big = false;
  // The path's own bytes: a name that is not UTF-8 names its file all the same.
  const std::optional<FileBytes> file = FileBytes::Open(path, kMaxFileSize, &too_big);
  if (!file) throw EFOpenError(SFOpenError, {path, std::strerror(errno)});
  if (too_big) throw EInvalidGraphic(SInvalidBitmap);
  std::optional<graphics::BmpPixels> pixels = graphics::DecodeBmp(file->Span(), bound);
  if (!pixels) throw EInvalidGraphic(SInvalidBitmap);
  // The image takes the pixels over: no copy of a picture that may be the screen's size.
  auto* held = new std::vector<std::uint32_t>(std::move(pixels->argb));
  QImage image(reinterpret_cast<uchar*>(held->data()), pixels->width, pixels->height,
               pixels->width * 4, pixels->alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
               [](void* info) { delete static_cast<std::vector<std::uint32_t>*>(info); }, held);
  SetImage(std::move(image));
}

void TBitmap::Assign(const TBitmap* source) {
  if (source == this) return;
  SetImage(source ? source->image_ : QImage());
}

void TBitmap::SetImage(QImage image) {
  image_ = std::move(image);
  Changed();
}

TIcon::~TIcon() {
  if (handle_) DestroyIcon(handle_);
}

int TIcon::Width() const {
  if (const graphics::IconPixels* pixels = graphics::OwnPixels(handle_)) return pixels->width;
  return handle_ ? kNamedIconSize : 0;
}

int TIcon::Height() const {
  if (const graphics::IconPixels* pixels = graphics::OwnPixels(handle_)) return pixels->height;
  return handle_ ? kNamedIconSize : 0;
}

void TIcon::Draw(QPainter& painter, const QRect& rect) const {
  if (const graphics::IconPixels* pixels = graphics::OwnPixels(handle_)) {
    painter.drawImage(rect, graphics::PixelImage(*pixels));
  } else if (handle_) {
    // A theme icon comes at the size asked for, or the nearest smaller one, centred.
    graphics::IconPicture(handle_).paint(&painter, rect);
  }
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
  auto copy = std::make_unique<TIcon>();
  copy->handle_ = CopyHandle();
  return copy;
}

void TIcon::SetHandle(HICON handle) {
  if (handle == handle_) return;
  if (handle_) DestroyIcon(handle_);
  handle_ = handle;
  Changed();
}

HICON TIcon::ReleaseHandle() {
  HICON handle = handle_;
  handle_ = nullptr;
  if (handle) Changed();
  return handle;
}

void TIcon::Assign(const TIcon* source) {
  if (source == this) return;
  SetHandle(source ? source->CopyHandle() : nullptr);
}

HICON TIcon::CopyHandle() const { return CopyIcon(handle_); }

TPicture::~TPicture() = default;

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
  if (graphic_) graphic_->OnChange = nullptr;
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this] { Changed(); };
  Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) { Take(graphic ? graphic->Clone() : nullptr); }

TBitmap* TPicture::Bitmap() {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return bitmap;
  Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

TIcon* TPicture::Icon() {
  if (auto* icon = dynamic_cast<TIcon*>(graphic_.get())) return icon;
  Take(std::make_unique<TIcon>());
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& path, graphics::PictureBound bound) {
  std::string_view extension = files::ExtensionPart(path);
  if (!extension.empty()) extension.remove_prefix(1);  // the dot
  if (text::FoldCase(extension) != "bmp") throw EInvalidGraphic(SUnknownExtension, {extension});
  // Loaded apart first, so that a failure leaves the picture as it was.
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromFile(path, bound);
  Take(std::move(bitmap));
}

void TPicture::Assign(const TPicture* source) {
  if (source == this) return;
  SetGraphic(source ? source->graphic_.get() : nullptr);
}

}  // namespace vcl
