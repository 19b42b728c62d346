#include "platform/graphics/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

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

std::uint32_t Le(const QByteArray& data, qsizetype at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(data[at + i]);
  return value;
}

// Whether data holds a whole Windows bitmap: the signature, a header of a known kind, and every
// byte of pixels that the header promises. Qt's reader alone would take a cut-off file for a
// picture whose missing rows are left blank.
bool IsWholeBitmap(const QByteArray& data) {
  constexpr qsizetype kFileHeader = 14;
  if (data.size() < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offset = Le(data, 10, 4);
  const std::uint32_t header = Le(data, 14, 4);
  std::int64_t width, height;
  std::uint32_t bits, compression = 0, image_size = 0;
  if (header == 12) {  // the old OS/2 header: 16-bit sizes, no compression
    width = Le(data, 18, 2);
    height = Le(data, 20, 2);
    bits = Le(data, 24, 2);
  } else if (header >= 40 && header <= 124) {
    if (data.size() < kFileHeader + 40) return false;
    width = static_cast<std::int32_t>(Le(data, 18, 4));
    height = static_cast<std::int32_t>(Le(data, 22, 4));
    bits = Le(data, 28, 2);
    compression = Le(data, 30, 4);
    image_size = Le(data, 34, 4);
  } else {
    return false;
  }
  if (width <= 0 || height == 0 || offset < kFileHeader + header || offset > data.size())
    return false;
  const std::int64_t rows = std::llabs(height);
  const std::int64_t available = data.size() - offset;
  switch (compression) {
    case 0:  // plain rows
    case 3:  // plain rows with colour masks
      break;
    case 1:  // run-length encoded, 8 or 4 bits: the encoded size, when the header gives one
    case 2:
      return height > 0 && bits == (compression == 1 ? 8u : 4u) && image_size <= available;
    default:  // an embedded JPEG or PNG is not a bitmap's pixels
      return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Each row is padded to whole 32-bit words.
  const std::int64_t row = (width * bits + 31) / 32 * 4;
  return rows <= available / row;
}

}  // namespace

void TBitmap::Draw(QPainter& painter, const QRect& rect) const {
  if (!image_.isNull()) painter.drawImage(rect, image_);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto copy = std::make_unique<TBitmap>();
  copy->image_ = image_;
  return copy;
}

void TBitmap::LoadFromFile(const std::string& path) {
  QFile file(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(SFOpenError, {path, file.errorString().toStdString()});
  // Qt decodes no picture above its allocation limit (256 MB) anyway, and a larger file named like
  // a skin's bitmap must not be read into memory whole.
  constexpr qint64 kMaxFileSize = qint64{256} << 20;
  if (file.size() > kMaxFileSize) throw EInvalidGraphic(SInvalidBitmap);
  const QByteArray data = file.read(kMaxFileSize);
  if (!IsWholeBitmap(data)) throw EInvalidGraphic(SInvalidBitmap);
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  reader.setDecideFormatFromContent(false);
  QImage image;
  if (!reader.read(&image)) throw EInvalidGraphic(SInvalidBitmap);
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

void TPicture::LoadFromFile(const std::string& path) {
  std::string_view extension = files::ExtensionPart(path);
  if (!extension.empty()) extension.remove_prefix(1);  // the dot
  if (text::FoldCase(extension) != "bmp") throw EInvalidGraphic(SUnknownExtension, {extension});
  // Loaded apart first, so that a failure leaves the picture as it was.
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromFile(path);
  Take(std::move(bitmap));
}

void TPicture::Assign(const TPicture* source) {
  if (source == this) return;
  SetGraphic(source ? source->graphic_.get() : nullptr);
}

}  // namespace vcl
