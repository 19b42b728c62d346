// Many texts end to end in one buffer, each followed by a null character: a list of 100,000 paths
// costs their bytes and an offset each, not an allocation each, and the buffer is already the shape
// of the shell's lists of names (one more null after the last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace text {

class PackedTexts {
 public:
  std::size_t size() const { return starts_.size(); }
  // The text, followed in memory by a null character: data() may go to a system call as it is.
  std::string_view operator[](std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size() - 1;
    return std::string_view(text_).substr(starts_[i], end - starts_[i]);
  }
  void Add(std::string_view s) {
    // Offsets are 32 bits wide, which no list of file names comes near.
    if (text_.size() + s.size() + 1 > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("list of texts too long");
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    text_.append(s).push_back('\0');
  }
  void Erase(std::size_t i) {
    const std::size_t size = (*this)[i].size() + 1;
    text_.erase(starts_[i], size);
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t k = i; k < starts_.size(); ++k) starts_[k] -= static_cast<std::uint32_t>(size);
  }
  // Empties the list and gives its memory back: a list of a whole batch is cleared to make room.
  // (Assigning an empty list would not: a string keeps its buffer when given a short one.)
  void Clear() {
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(starts_);
  }
  // Room for count texts of bytes characters in all, so that a known list grows only once.
  void Reserve(std::size_t count, std::size_t bytes) {
    starts_.reserve(count);
    text_.reserve(bytes + count);
  }
  // Every text followed by a null character, and one more null after the last.
  const char* DoubleNullList() const { return text_.c_str(); }
  // The characters of all texts, without their nulls.
  std::size_t Bytes() const { return text_.size() - starts_.size(); }

 private:
  std::string text_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace text
