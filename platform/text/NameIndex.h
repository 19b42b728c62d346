// The positions of many names by a 32-bit hash of each: a sorted list of 8 bytes a name, where a
// hash table of a batch's 100,000 names takes a node of 40 bytes and more for each. Equal hashes
// are told apart by the names themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Utf8.h"

namespace text {

class NameIndex {
 public:
  enum class Case { kExact, kIgnore };  // kIgnore: names equal as EqualsIgnoreCase tells

  // name(i) for i below count: the names, which must outlive the index.
  NameIndex(std::size_t count, std::function<std::string_view(std::size_t)> name,
            Case match = Case::kExact)
      : name_(std::move(name)), match_(match) {
    entries_.reserve(count);
    std::string folded;
    for (std::size_t i = 0; i < count; ++i)
      entries_.push_back(std::uint64_t{Hash(name_(i), folded)} << 32 |
                         static_cast<std::uint32_t>(i));
    // Hash and position in one word: a plain sort of numbers, and equal names stay in order.
    std::sort(entries_.begin(), entries_.end());
  }

  // Calls found(i) for each position i whose name is s, in ascending order, until found returns
  // false.
  template <typename Found>
  void ForEach(std::string_view s, Found found) const {
    std::string folded;
    const std::uint64_t hash = Hash(s, folded);
    for (auto e = std::lower_bound(entries_.begin(), entries_.end(), hash << 32);
         e != entries_.end() && *e >> 32 == hash; ++e) {
      const std::size_t i = static_cast<std::uint32_t>(*e);
      if (Same(name_(i), s) && !found(i)) return;
    }
  }

  // The lowest position whose name is s; count when none is.
  std::size_t First(std::string_view s) const {
    std::size_t first = entries_.size();
    ForEach(s, [&](std::size_t i) {
      first = i;
      return false;
    });
    return first;
  }

 private:
  // folded: a buffer for the folded name, kept from one name to the next.
  std::uint32_t Hash(std::string_view s, std::string& folded) const {
    if (match_ == Case::kExact) return Hash32(s);
    if (!IsAscii(s)) return Hash32(FoldCase(s));
    folded.assign(s);  // most names are ASCII: folded without a new string each
    for (char& c : folded) c = AsciiLower(c);
    return Hash32(folded);
  }
  static std::uint32_t Hash32(std::string_view s) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(s));
  }
  bool Same(std::string_view a, std::string_view b) const {
    return match_ == Case::kIgnore ? EqualsIgnoreCase(a, b) : a == b;
  }

  std::function<std::string_view(std::size_t)> name_;
  Case match_;
  std::vector<std::uint64_t> entries_;
};

}  // namespace text
