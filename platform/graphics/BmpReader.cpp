#include "platform/graphics/BmpReader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace graphics {
namespace {

constexpr std::int64_t kFileHeader = 14;
constexpr std::uint32_t kOpaque = 0xFF000000u;

enum Compression : std::uint32_t { kPlain = 0, kRle8 = 1, kRle4 = 2, kMasks = 3 };

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
  const std::uint8_t* at(std::int64_t offset) const { return data_.data() + offset; }
  // Little-endian, of bytes bytes at offset, which the caller has checked lie in the file.
  std::uint32_t Le(std::int64_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data_[offset + i];
    return value;
  }

 private:
  std::span<const std::uint8_t> data_;
};

// One channel of a direct colour: where its mask lies and how wide it is.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;

  static Channel Of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::bit_width(mask >> c.shift);
    return c;
  }
  std::uint32_t Read(std::uint32_t pixel) const {
    return WidenChannel((pixel & mask) >> shift, bits);
  }
};

struct Header {
  std::int64_t width = 0, rows = 0;
  bool top_down = false;
  int bits = 0;
  std::uint32_t compression = kPlain;
  std::int64_t offset = 0;       // of the pixels
  std::int64_t row_bytes = 0;    // of a plain row
  std::vector<std::uint32_t> palette;
  Channel red, green, blue, alpha;
};

std::optional<Header> ReadHeader(const Bytes& file) {
  if (file.size() < kFileHeader + 12 || file.Le(0, 1) != 'B' || file.Le(1, 1) != 'M')
    return std::nullopt;
  Header h;
  h.offset = file.Le(10, 4);
  const std::int64_t header = file.Le(14, 4);
  std::int64_t height = 0;
  std::uint32_t image_size = 0, colours_used = 0;
  const bool core = header == 12;  // the old OS/2 header: 16-bit sizes, no compression
  if (core) {
    h.width = file.Le(18, 2);
    height = file.Le(20, 2);
    h.bits = static_cast<int>(file.Le(24, 2));
  } else if (header >= 40 && header <= 124) {
    if (file.size() < kFileHeader + 40) return std::nullopt;
    h.width = static_cast<std::int32_t>(file.Le(18, 4));
    height = static_cast<std::int32_t>(file.Le(22, 4));
    h.bits = static_cast<int>(file.Le(28, 2));
    h.compression = file.Le(30, 4);
    image_size = file.Le(34, 4);
    colours_used = file.Le(46, 4);
  } else {
    return std::nullopt;
  }
  if (h.width <= 0 || height == 0 || h.offset < kFileHeader + header || h.offset > file.size())
    return std::nullopt;
  h.rows = std::llabs(height);
  h.top_down = height < 0;
  const std::int64_t available = file.size() - h.offset;
  switch (h.compression) {
    case kPlain:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
          h.bits != 32)
        return std::nullopt;
      break;
    case kMasks:
      if (h.bits != 16 && h.bits != 32) return std::nullopt;
      break;
    case kRle8:
    case kRle4:
      // Encoded from the bottom row up; the encoded size, when the header gives one, is in the file.
      if (h.top_down || h.bits != (h.compression == kRle8 ? 8 : 4) || image_size > available)
        return std::nullopt;
      break;
    default:  // an embedded JPEG or PNG is not a bitmap's pixels
      return std::nullopt;
  }
  if (h.compression == kPlain || h.compression == kMasks) {
    // Each row is padded to whole 32-bit words.
    h.row_bytes = (h.width * h.bits + 31) / 32 * 4;
    if (h.rows > available / h.row_bytes) return std::nullopt;
  }
  const std::int64_t tables = kFileHeader + header;
  if (h.bits <= 8) {
    // A palette may declare more entries than the depth can index: those past it are never used.
    const std::int64_t indexed = std::int64_t{1} << h.bits;
    const std::int64_t declared = core || colours_used == 0 ? indexed : colours_used;
    const std::int64_t entry = core ? 3 : 4;
    const std::int64_t in_file = std::max<std::int64_t>(0, (file.size() - tables) / entry);
    h.palette.assign(static_cast<std::size_t>(indexed), kOpaque);  // unlisted indexes are black
    for (std::int64_t i = 0; i < std::min({declared, indexed, in_file}); ++i)
      h.palette[static_cast<std::size_t>(i)] = kOpaque | file.Le(tables + i * entry, 3);
  } else if (h.compression == kMasks) {
    // In the header from version 2 on, else in three words after it; an alpha mask from version 3.
    const std::int64_t masks = kFileHeader + 40;
    if (masks + 12 > h.offset) return std::nullopt;
    h.red = Channel::Of(file.Le(masks, 4));
    h.green = Channel::Of(file.Le(masks + 4, 4));
    h.blue = Channel::Of(file.Le(masks + 8, 4));
    if (header >= 56) h.alpha = Channel::Of(file.Le(masks + 12, 4));
  } else if (h.bits == 16) {
    h.red = Channel::Of(0x7C00);
    h.green = Channel::Of(0x03E0);
    h.blue = Channel::Of(0x001F);
  } else {
    h.red = Channel::Of(0xFF0000);
    h.green = Channel::Of(0x00FF00);
    h.blue = Channel::Of(0x0000FF);
  }
  return h;
}

// The source index of each kept index: the first ones when cut, evenly spread when sampled. Kept
// is never more than all, so the indexes rise strictly.
struct Picks {
  std::int64_t all = 0, kept = 0;
  bool sampled = false;

  std::int64_t operator[](std::int64_t i) const {
    return sampled && kept < all ? (2 * i + 1) * all / (2 * kept) : i;
  }
  // The first kept index whose source index is at least source (kept when none is).
  std::int64_t First(std::int64_t source) const {
    std::int64_t low = 0, high = kept;
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 2;
      if ((*this)[middle] < source)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }
};

class Decoder {
 public:
  Decoder(const Bytes& file, const Header& h, PictureBound bound)
      : file_(file),
        h_(h),
        columns_{h.width, std::min<std::int64_t>(h.width, std::max(1, bound.width)), bound.scaled},
        rows_{h.rows, std::min<std::int64_t>(h.rows, std::max(1, bound.height)), bound.scaled} {}

  std::int64_t Width() const { return columns_.kept; }
  std::int64_t Height() const { return rows_.kept; }

  void Plain(BmpPixels& out) const {
    for (std::int64_t y = 0; y < Height(); ++y) {
      const std::int64_t source = rows_[y];
      const std::int64_t stored = h_.top_down ? source : h_.rows - 1 - source;
      const std::uint8_t* row = file_.at(h_.offset + stored * h_.row_bytes);
      std::uint32_t* line = out.argb.data() + y * Width();
      for (std::int64_t x = 0; x < Width(); ++x) line[x] = Pixel(row, columns_[x]);
    }
  }

  // Runs and escapes from the bottom row up; a pixel that no run reaches has colour 0, and data
  // that ends early leaves the rest so.
  void RunLength(BmpPixels& out) const {
    std::fill(out.argb.begin(), out.argb.end(), h_.palette[0]);
    const bool four = h_.compression == kRle4;
    std::int64_t at = h_.offset, x = 0, stored = 0;
    const std::int64_t end = file_.size();
    while (at + 2 <= end && stored < h_.rows) {
      const std::uint32_t count = file_.Le(at, 1), value = file_.Le(at + 1, 1);
      at += 2;
      if (count > 0) {
        const std::uint32_t pair[2] = {four ? value >> 4 : value, four ? value & 0xF : value};
        Run(out, x, stored, count, [&](std::int64_t i) { return pair[i & 1]; });
        x += count;
      } else if (value == 0) {  // end of the row
        x = 0;
        ++stored;
      } else if (value == 1) {  // end of the picture
        break;
      } else if (value == 2) {  // a move right and up
        if (at + 2 > end) break;
        x += file_.Le(at, 1);
        stored += file_.Le(at + 1, 1);
        at += 2;
      } else {  // value pixels as they are, padded to a whole word
        const std::int64_t bytes = four ? (value + 1) / 2 : value;
        if (at + bytes > end) break;
        const std::int64_t first = at;
        Run(out, x, stored, value, [&](std::int64_t i) {
          const std::uint32_t b = file_.Le(first + (four ? i / 2 : i), 1);
          return four ? (i & 1 ? b & 0xF : b >> 4) : b;
        });
        x += value;
        at += (bytes + 1) / 2 * 2;
      }
    }
  }

 private:
  std::uint32_t Pixel(const std::uint8_t* row, std::int64_t x) const {
    switch (h_.bits) {
      case 1:
        return h_.palette[row[x >> 3] >> (7 - (x & 7)) & 1];
      case 4:
        return h_.palette[row[x >> 1] >> (x & 1 ? 0 : 4) & 0xF];
      case 8:
        return h_.palette[row[x]];
      case 16:
        return Direct(static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8));
      case 24:
        return kOpaque | static_cast<std::uint32_t>(row[3 * x] | row[3 * x + 1] << 8 |
                                                   row[3 * x + 2] << 16);
      default:
        return Direct(static_cast<std::uint32_t>(row[4 * x]) |
                      static_cast<std::uint32_t>(row[4 * x + 1]) << 8 |
                      static_cast<std::uint32_t>(row[4 * x + 2]) << 16 |
                      static_cast<std::uint32_t>(row[4 * x + 3]) << 24);
    }
  }

  std::uint32_t Direct(std::uint32_t pixel) const {
    const std::uint32_t a = h_.alpha.mask ? h_.alpha.Read(pixel) : 0xFF;
    return a << 24 | h_.red.Read(pixel) << 16 | h_.green.Read(pixel) << 8 | h_.blue.Read(pixel);
  }

  // count pixels from column x of stored row stored, the i-th of index(i), into the kept ones.
  template <class Index>
  void Run(BmpPixels& out, std::int64_t x, std::int64_t stored, std::int64_t count,
           Index index) const {
    if (stored >= h_.rows || x >= h_.width) return;
    const std::int64_t source = h_.rows - 1 - stored;
    const std::int64_t row = rows_.First(source);
    if (row == rows_.kept || rows_[row] != source) return;
    std::uint32_t* line = out.argb.data() + row * Width();
    const std::int64_t last = std::min(x + count, h_.width);
    for (std::int64_t column = columns_.First(x); column < columns_.kept && columns_[column] < last;
         ++column)
      line[column] = h_.palette[index(columns_[column] - x)];
  }

  const Bytes& file_;
  const Header& h_;
  Picks columns_, rows_;
};

}  // namespace

std::uint32_t WidenChannel(std::uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
  int position = 8 - bits;
  std::uint32_t wide = value << position;
  while (position > 0) {
    position -= bits;
    wide |= position >= 0 ? value << position : value >> -position;
  }
  return wide & 0xFF;
}

std::optional<BmpPixels> DecodeBmp(std::span<const std::uint8_t> data, PictureBound bound) {
  const Bytes file(data);
  const std::optional<Header> header = ReadHeader(file);
  if (!header) return std::nullopt;
  const Decoder decoder(file, *header, bound);
  if (decoder.Width() * decoder.Height() > kMaxBmpPixels) return std::nullopt;
  BmpPixels out;
  out.width = static_cast<int>(decoder.Width());
  out.height = static_cast<int>(decoder.Height());
  out.alpha = header->alpha.mask != 0;
  out.argb.resize(static_cast<std::size_t>(decoder.Width() * decoder.Height()));
  if (header->compression == kRle8 || header->compression == kRle4)
    decoder.RunLength(out);
  else
    decoder.Plain(out);
  return out;
}

}  // namespace graphics
