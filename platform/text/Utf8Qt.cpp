// The helpers of Utf8.h that need Qt's Unicode data or collation; programs that use none of them
// load no Qt.
#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/text/Utf8.h"
#include "platform/text/Utf8Runs.h"

namespace text {
namespace {

using detail::DecodeSequence;

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QCollator& Collator(bool case_sensitive) {
  thread_local QCollator insensitive = [] {
    QCollator c{QLocale::system()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  thread_local QCollator sensitive = [] {
    QCollator c{QLocale::system()};
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
  }();
  return case_sensitive ? sensitive : insensitive;
}

// The order of texts that the collator holds equal (or that differ only in stray bytes).
int CollatedTie(std::string_view a, std::string_view b, bool case_sensitive) {
  if (!case_sensitive && EqualsIgnoreCase(a, b)) return 0;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

// The length of the folder part (up to the last '/') that all texts share, or 0 when they differ.
std::size_t SharedFolderLength(std::size_t count,
                               const std::function<std::string_view(std::size_t)>& text) {
  if (count == 0) return 0;
  const std::size_t slash = text(0).rfind('/');
  if (slash == std::string::npos) return 0;
  const std::string_view folder = text(0).substr(0, slash + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view t = text(i);
    if (t.size() <= folder.size() || !t.starts_with(folder) ||
        t.find('/', folder.size()) != std::string::npos)
      return 0;
  }
  return folder.size();
}

int CompareLocale(std::string_view a, std::string_view b, bool case_sensitive) {
  const int order = Collator(case_sensitive).compare(ToQString(a), ToQString(b));
  if (order != 0) return order < 0 ? -1 : 1;
  return CollatedTie(a, b, case_sensitive);
}

// The code point of the last character of s, when it is a whole valid sequence.
std::optional<char32_t> LastCodePoint(std::string_view s) {
  const std::size_t n = LastCharLength(s);
  char32_t cp = 0;
  if (n == 0 || DecodeSequence(s, s.size() - n, &cp) != n) return std::nullopt;
  return cp;
}

// Length of the combining marks at the end of s.
std::size_t TrailingMarksLength(std::string_view s) {
  std::size_t length = 0;
  while (length < s.size()) {
    const std::string_view rest = s.substr(0, s.size() - length);
    const std::optional<char32_t> cp = LastCodePoint(rest);
    if (!cp || !QChar::isMark(*cp)) break;
    length += LastCharLength(rest);
  }
  return length;
}

}  // namespace

std::string ToLower(std::string_view s) {
  return detail::MapValidRuns(s, [](std::string_view run, std::string* out) {
    out->append(ToQString(run).toLower().toUtf8().toStdString());
  });
}

std::string CapitalizeFirst(std::string_view s) {
  const std::size_t first = s.empty() ? 0 : SequenceLength(s, 0);
  if (first == 0) return std::string(s);
  const QString upper = ToQString(s.substr(0, first)).toUpper();
  return upper.toUtf8().toStdString() + std::string(s.substr(first));
}

std::size_t LastLetterLength(std::string_view s) {
  const std::size_t marks = TrailingMarksLength(s);
  if (marks == s.size()) return marks;
  return marks + LastCharLength(s.substr(0, s.size() - marks));
}

bool EndsWithLetter(std::string_view s) {
  const std::optional<char32_t> cp = LastCodePoint(s.substr(0, s.size() - TrailingMarksLength(s)));
  return cp && QChar::isLetter(*cp);
}

int CompareTextLocale(std::string_view a, std::string_view b) { return CompareLocale(a, b, false); }
int CompareStrLocale(std::string_view a, std::string_view b) { return CompareLocale(a, b, true); }

std::vector<std::uint32_t> LocaleOrder(std::size_t count,
                                       const std::function<std::string_view(std::size_t)>& text) {
  // A selection of many thousand files would otherwise be converted and collated afresh at each
  // of its n log n comparisons: each text is converted once, and outside the C locale collated
  // once into a sort key, which orders as the collator does. (In the C locale a sort key is the
  // bare text whatever the case setting, so there the converted texts are compared.) Texts that
  // share one folder, as a selection mostly does, order as what follows the folder orders, so
  // only that part is converted.
  QCollator& collator = Collator(false);
  const std::size_t folder = SharedFolderLength(count, text);
  const bool c_locale = collator.locale().language() == QLocale::C;
  const auto part = [&](std::size_t i) { return text(i).substr(folder); };
  // In the C locale the collator compares case-blind code unit by code unit: texts of ASCII
  // characters alone, most file names, order as their bytes in lower case, and are not converted.
  constexpr qsizetype kAscii = -1;
  std::vector<QCollatorSortKey> keys;
  QString converted;  // in the C locale: every other text's part, end to end
  std::vector<std::pair<qsizetype, qsizetype>> at;  // where each is in converted, or kAscii
  if (c_locale)
    at.reserve(count);
  else
    keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!c_locale) {
      keys.push_back(collator.sortKey(ToQString(part(i))));
    } else if (IsAscii(part(i))) {
      at.emplace_back(kAscii, 0);
    } else {
      const QString converted_part = ToQString(part(i));
      at.emplace_back(converted.size(), converted_part.size());
      converted += converted_part;
    }
  }
  const auto c_compare = [&](std::uint32_t a, std::uint32_t b) {
    if (at[a].first == kAscii && at[b].first == kAscii)
      return detail::AsciiCompareIgnoreCase(part(a), part(b));
    QString held_a, held_b;  // an ASCII text met with another one, converted for this once
    const auto view = [&](std::uint32_t i, QString& held) {
      if (at[i].first != kAscii) return QStringView(converted).sliced(at[i].first, at[i].second);
      held = ToQString(part(i));
      return QStringView(held);
    };
    return collator.compare(view(a, held_a), view(b, held_b));
  };
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const int collated = c_locale ? c_compare(a, b) : keys[a].compare(keys[b]);
    if (collated != 0) return collated < 0;
    return CollatedTie(text(a), text(b), false) < 0;
  };
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  // A file manager mostly hands over its selection in the order it shows it: one comparison a text
  // tells, where sorting would take about log n each.
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::stable_sort(order.begin(), order.end(), before);
  return order;
}

}  // namespace text
