// The positions of many names by a 32-bit hash of each: a sorted list of 8 bytes a name, where a
// hash table of a batch's 100,000 names takes a node of 40 bytes and more for each. Equal hashes
// are told apart by the names themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

class NameIndex {
 public:
  // name(i) for i below count: the names, which must outlive the index.
  NameIndex(std::size_t count, std::function<std::string_view(std::size_t)> name)
      : name_(std::move(name)) {
    entries_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      entries_.emplace_back(Hash(name_(i)), static_cast<std::uint32_t>(i));
    std::sort(entries_.begin(), entries_.end());
  }

  // Calls found(i) for each position i whose name is s, in ascending order, until found returns
  // false.
  template <typename Found>
  void ForEach(std::string_view s, Found found) const {
    const std::uint32_t hash = Hash(s);
    for (auto e = std::lower_bound(entries_.begin(), entries_.end(), std::pair{hash, 0u});
         e != entries_.end() && e->first == hash; ++e)
      if (name_(e->second) == s && !found(std::size_t{e->second})) return;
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
  static std::uint32_t Hash(std::string_view s) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(s));
  }

  std::function<std::string_view(std::size_t)> name_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries_;
};

}  // namespace text
