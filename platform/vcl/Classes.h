// The class library's string list, as the rename batch uses it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vcl {

class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> items) : items_(items) {}

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
  const std::string& Strings(int index) const { return (*this)[index]; }
  int Add(std::string s);
  void Delete(int index);
  void Clear() { items_.clear(); }
  void Reserve(std::size_t count) { items_.reserve(count); }
  // Index of the first entry equal to s without regard to case, or -1.
  int IndexOf(const std::string& s) const;
  // Ascending, without regard to case, in the user's locale order.
  void Sort();

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace vcl
