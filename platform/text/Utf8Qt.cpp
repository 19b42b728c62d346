// The helpers of Utf8.h that need Qt's Unicode data or collation; programs that use none of them
// load no Qt.
#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <optional>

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

int CompareLocale(std::string_view a, std::string_view b, bool case_sensitive) {
  const int order = Collator(case_sensitive).compare(ToQString(a), ToQString(b));
  if (order != 0) return order < 0 ? -1 : 1;
  // Texts the collator holds equal (or that differ only in stray bytes) still get a stable order.
  if (!case_sensitive && EqualsIgnoreCase(a, b)) return 0;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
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

}  // namespace text
