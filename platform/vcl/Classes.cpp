#include "platform/vcl/Classes.h"

#include <algorithm>

#include "platform/text/Utf8.h"

namespace vcl {

int TStringList::Add(std::string s) {
  items_.push_back(std::move(s));
  return Count() - 1;
}

void TStringList::Delete(int index) { items_.erase(items_.begin() + index); }

int TStringList::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (text::EqualsIgnoreCase(items_[static_cast<std::size_t>(i)], s)) return i;
  return -1;
}

void TStringList::Sort() { text::SortTextLocale(items_); }

}  // namespace vcl
