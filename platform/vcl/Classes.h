// The class library's string list, as the rename batch uses it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/PackedTexts.h"

namespace vcl {

// The entries are packed end to end (text::PackedTexts): a batch of many thousand paths takes one
// buffer, which is also the list the shell file operation reads.
class TStringList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const TStringList* list, int index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    std::string_view operator[](difference_type n) const {
      return (*list_)[index_ + static_cast<int>(n)];
    }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { return {list_, index_++}; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { return {list_, index_--}; }
    const_iterator& operator+=(difference_type n) { return index_ += static_cast<int>(n), *this; }
    const_iterator& operator-=(difference_type n) { return index_ -= static_cast<int>(n), *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return a.index_ - b.index_;
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.index_ == b.index_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.index_ <=> b.index_; }

   private:
    const TStringList* list_ = nullptr;
    int index_ = 0;
  };

  TStringList() = default;
  TStringList(std::initializer_list<std::string> items);
  explicit TStringList(const std::vector<std::string>& items);

  int Count() const { return static_cast<int>(items_.size()); }
  // The entry, followed in memory by a null character: data() may go to a system call as it is.
  std::string_view operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
  std::string_view Strings(int index) const { return (*this)[index]; }
  int Add(std::string_view s);
  void Delete(int index) { items_.Erase(static_cast<std::size_t>(index)); }
  void Clear() { items_.Clear(); }
  // Room for count entries of bytes characters in all, so that a known batch grows only once.
  void Reserve(std::size_t count, std::size_t bytes = 0) { items_.Reserve(count, bytes); }
  // The characters of all entries, without their nulls.
  std::size_t Bytes() const { return items_.Bytes(); }
  // Index of the first entry equal to s without regard to case, or -1.
  int IndexOf(std::string_view s) const;
  // Ascending, without regard to case, in the user's locale order.
  void Sort();

  // Every entry followed by a null character, and one more null after the last.
  const char* DoubleNullList() const { return items_.DoubleNullList(); }

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, Count()}; }
  std::vector<std::string> Items() const { return {begin(), end()}; }
  // The entries as one packed list, leaving this list empty: a whole batch handed on as it is.
  text::PackedTexts TakeTexts() { return std::exchange(items_, text::PackedTexts()); }

 private:
  text::PackedTexts items_;
};

}  // namespace vcl
