/*
 * Fills, searches and sorts the string list over its packed buffer. Both constructors go through
 * Add, so entries keep the order of their source.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

#include "platform/text/Utf8.h"

namespace vcl {

TStringList::TStringList(std::initializer_list<std::string> items) {
  for (const std::string& item : items) Add(item);
}

TStringList::TStringList(const std::vector<std::string>& items) {
  for (const std::string& item : items) Add(item);
}

int TStringList::Add(std::string_view s) {
  items_.Add(s);
  return Count() - 1;
}

int TStringList::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (text::EqualsIgnoreCase((*this)[i], s)) return i;
  return -1;
}

void TStringList::Sort() {
  // order[k] is the old index of the entry that belongs at place k: "b", "C", "a" give 2, 0, 1.
  const std::vector<std::uint32_t> order =
      text::LocaleOrder(items_.size(), [this](std::size_t i) { return items_[i]; });
  if (std::is_sorted(order.begin(), order.end())) return;  // in order already: nothing to copy
  text::PackedTexts sorted;
  sorted.Reserve(items_.size(), items_.Bytes());
  for (const std::uint32_t i : order) sorted.Add(items_[i]);
  items_ = std::move(sorted);
}

}  // namespace vcl
