#include "platform/text/Utf8.h"

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

namespace text {
namespace {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when the byte there starts none;
// the code point goes to *code_point when asked for.
std::size_t DecodeSequence(std::string_view s, std::size_t i, char32_t* code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  char32_t cp;
  if (lead < 0x80) {
    length = 1, cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  if (code_point) *code_point = cp;
  return length;
}

// Applies convert to every maximal run of valid non-ASCII text; ASCII goes through ascii().
template <typename Ascii, typename Convert>
std::string MapValidRuns(std::string_view s, Ascii ascii, Convert convert) {
  // Most names are ASCII throughout: mapped in place, up to the first other byte.
  std::string out(s);
  std::size_t i = 0;
  for (; i < out.size() && static_cast<unsigned char>(out[i]) < 0x80; ++i) out[i] = ascii(out[i]);
  if (i == out.size()) return out;
  out.resize(i);
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(ascii(static_cast<char>(c)));
      ++i;
      continue;
    }
    std::size_t run_end = i;
    while (run_end < s.size() && static_cast<unsigned char>(s[run_end]) >= 0x80) {
      const std::size_t n = DecodeSequence(s, run_end, nullptr);
      if (n == 0) break;
      run_end += n;
    }
    if (run_end == i) {
      out.push_back(s[i]);  // a stray byte stays as it is
      ++i;
      continue;
    }
    const QString run = QString::fromUtf8(s.data() + i, static_cast<qsizetype>(run_end - i));
    out += convert(run).toUtf8().toStdString();
    i = run_end;
  }
  return out;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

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
std::size_t SharedFolderLength(const std::vector<std::string>& texts) {
  if (texts.empty()) return 0;
  const std::size_t slash = texts.front().rfind('/');
  if (slash == std::string::npos) return 0;
  const std::string_view folder = std::string_view(texts.front()).substr(0, slash + 1);
  for (const std::string& t : texts)
    if (t.size() <= folder.size() || t.compare(0, folder.size(), folder) != 0 ||
        t.find('/', folder.size()) != std::string::npos)
      return 0;
  return folder.size();
}

int CompareLocale(std::string_view a, std::string_view b, bool case_sensitive) {
  const int order = Collator(case_sensitive).compare(ToQString(a), ToQString(b));
  if (order != 0) return order < 0 ? -1 : 1;
  return CollatedTie(a, b, case_sensitive);
}

}  // namespace

std::size_t SequenceLength(std::string_view s, std::size_t i) {
  return DecodeSequence(s, i, nullptr);
}

std::string FoldCase(std::string_view s) {
  return MapValidRuns(s, AsciiLower, [](const QString& run) { return run.toCaseFolded(); });
}

std::string ToLower(std::string_view s) {
  return MapValidRuns(s, AsciiLower, [](const QString& run) { return run.toLower(); });
}

std::string CapitalizeFirst(std::string_view s) {
  const std::size_t first = s.empty() ? 0 : SequenceLength(s, 0);
  if (first == 0) return std::string(s);
  const QString upper = ToQString(s.substr(0, first)).toUpper();
  return upper.toUtf8().toStdString() + std::string(s.substr(first));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool ascii = true;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char x = a[i], y = b[i];
      if ((static_cast<unsigned char>(x) | static_cast<unsigned char>(y)) >= 0x80) {
        ascii = false;
        break;
      }
      if (AsciiLower(x) != AsciiLower(y)) return false;
    }
    if (ascii) return true;
  }
  return FoldCase(a) == FoldCase(b);
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = DecodeSequence(s, i, nullptr);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t LastCharLength(std::string_view s) {
  if (s.empty()) return 0;
  for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    const std::size_t start = s.size() - n;
    if (DecodeSequence(s, start, nullptr) == n) return n;
  }
  return 1;
}

std::size_t CopyCut(std::string_view s, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  std::size_t length = 0;
  while (length < s.size()) {
    const std::size_t next = length + CharLength(s, length);
    if (next > size - 1) break;
    length = next;
  }
  std::memcpy(buffer, s.data(), length);
  buffer[length] = '\0';
  return length;
}

namespace {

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

void SortTextLocale(std::vector<std::string>& texts) {
  // A selection of many thousand files would otherwise be converted and collated afresh at each
  // of its n log n comparisons: each text is converted once, and outside the C locale collated
  // once into a sort key, which orders as the collator does. (In the C locale a sort key is the
  // bare text whatever the case setting, so there the converted texts are compared.) Texts that
  // share one folder, as a selection mostly does, order as what follows the folder orders, so
  // only that part is converted.
  QCollator& collator = Collator(false);
  const std::size_t folder = SharedFolderLength(texts);
  const bool c_locale = collator.locale().language() == QLocale::C;
  std::vector<QCollatorSortKey> keys;
  QString converted;  // in the C locale: every text's part, end to end
  std::vector<qsizetype> starts;
  if (c_locale)
    starts.reserve(texts.size() + 1);
  else
    keys.reserve(texts.size());
  for (const std::string& t : texts) {
    const QString part = ToQString(std::string_view(t).substr(folder));
    if (c_locale) {
      starts.push_back(converted.size());
      converted += part;
    } else {
      keys.push_back(collator.sortKey(part));
    }
  }
  starts.push_back(converted.size());
  const auto part = [&](std::size_t i) {
    return QStringView(converted).sliced(starts[i], starts[i + 1] - starts[i]);
  };
  std::vector<std::size_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int collated = c_locale ? collator.compare(part(a), part(b)) : keys[a].compare(keys[b]);
    if (collated != 0) return collated < 0;
    return CollatedTie(texts[a], texts[b], false) < 0;
  });
  std::vector<std::string> sorted;
  sorted.reserve(texts.size());
  for (const std::size_t i : order) sorted.push_back(std::move(texts[i]));
  texts = std::move(sorted);
}

}  // namespace text
