/*
 * Runs the Windows file-search calls and two helpers against real files in temporary folders,
 * comparing names, attributes, sizes, times and error codes. Pattern matching and time conversion
 * are tested from tables alone, without touching the disk. Find wraps a whole search, from first
 * entry to close, and also serves to cross-check the base-name helper against FindFirstFileA. That
 * helper is run both reading the folder afresh and with kept listings, a mode switched on through
 * an environment variable.
 */
#include "platform/files/FileQuery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(MatchesPattern, WildcardsCaseAndExtensions) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // Letter case is ignored beyond ASCII too, and a leading dot gets no special treatment. A
  // pattern must cover the whole name, so "a.b" does not take "a.b.c", and an empty pattern does
  // not match "abc".
  const Case cases[] = {
      {"Report.TXT", "*.txt", true},
      {"report.txt", "REPORT.*", true},
      {"report", "report.*", true},  // "name.*" takes a name without extension too
      {"report", "*.*", true},
      {"reportx", "report.*", false},
      {"report.", "report.*", true},
      {"a.b.c", "a.*", true},
      {"a.b.c", "*.c", true},
      {"a.b.c", "a.b", false},
      {"a.b.c", "a.b.*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abbc", "a?c", false},
      {"äbc", "?bc", true},           // "?" is one character, not one byte
      {"x\xff.txt", "x?.txt", true},  // a stray byte is one character
      {"ÄBC.txt", "äbc.*", true},
      {"Été.TXT", "ÉTÉ.txt", true},
      {".hidden", "*", true},
      {".hidden", ".*", true},
      {"aXbXc", "a*b*c", true},
      {"ab", "a*b*c", false},
      {"abc", "", false},
      {"a*c", "a*c", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files::MatchesPattern(c.name, c.pattern), c.matches)
        << c.name << " against " << c.pattern;
}

// Returns the names a search yields and, through error, the code that ended it: either the failure
// to start or the end of the entries.
std::set<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  // The first call has already filled in an entry, so it is stored before the next one is asked
  // for.
  do names.insert(data.cFileName);
  while (FindNextFileA(search, &data));
  // Read before FindClose, since a later call may replace the last error.
  if (error) *error = GetLastError();
  EXPECT_TRUE(FindClose(search));
  return names;
}

TEST(FindFirstFile, ReportsMatchingEntriesOnce) {
  TempDir dir;
  WriteFile(dir / "a.txt");
  WriteFile(dir / "B.TXT");
  WriteFile(dir / "c.jpg");
  WriteFile(dir / "notes");
  // A folder whose name fits the pattern is reported like a file.
  fs::create_directory(dir / "sub.txt");

  DWORD error = 0;
  EXPECT_EQ(Find(dir / "*.txt", &error), (std::set<std::string>{"a.txt", "B.TXT", "sub.txt"}));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(Find(dir / "*").size(), 5u) << "\".\" and \"..\" are never reported";
  EXPECT_EQ(Find(dir / "notes.*"), std::set<std::string>{"notes"});

  EXPECT_TRUE(Find(dir / "*.png", &error).empty());
  // Two failures are kept apart: the folder exists but nothing in it matches, or the folder itself
  // does not exist.
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Find(dir / "missing/*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WIN32_FIND_DATAA data;
  // The address of a local variable is a handle that no search returned; it must be refused with
  // an error code.
  EXPECT_FALSE(FindNextFileA(reinterpret_cast<HANDLE>(&data), &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(&data)));
}

TEST(FileAttributes, FileFolderLinkHiddenReadOnly) {
  TempDir dir;
  WriteFile(dir / "file.txt", "hello");
  fs::create_directory(dir / "folder");
  // The link targets are relative, so they are resolved from the folder that holds the link and
  // not from the working folder.
  fs::create_directory_symlink("folder", dir / "link");
  fs::create_symlink("link", dir / "link to link");
  fs::create_symlink("file.txt", dir / "file link");
  fs::create_symlink("gone", dir / "dangling");
  WriteFile(dir / ".hidden");
  WriteFile(dir / "locked.txt");
  fs::permissions(dir / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  // The values are compared whole, so NORMAL must stand alone, and a link to a file must not carry
  // it beside the link bit.
  const std::pair<const char*, DWORD> cases[] = {
      {"file.txt", FILE_ATTRIBUTE_NORMAL},
      {"folder", FILE_ATTRIBUTE_DIRECTORY},
      // A link is the link itself; one that leads to a folder carries the directory bit.
      {"link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {"link to link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {"file link", FILE_ATTRIBUTE_REPARSE_POINT},
      {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
      {".hidden", FILE_ATTRIBUTE_HIDDEN},
      {"locked.txt", FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& [name, attributes] : cases) {
    EXPECT_EQ(GetFileAttributesA((dir / name).c_str()), attributes) << name;
    WIN32_FIND_DATAA data;
    // A path without wildcards finds just that entry, and the search must report the same
    // attributes as the direct query. The dangling link is found as well, though its target does
    // not exist.
    HANDLE search = FindFirstFileA((dir / name).c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(data.dwFileAttributes, attributes) << name;
    FindClose(search);
  }

  EXPECT_EQ(GetFileAttributesA((dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA((dir / "missing/file").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FindFirstFile, FillsSizeAndTimes) {
  TempDir dir;
  WriteFile(dir / "file.txt", "hello");
  // The first time is the access time and the second the modification time. Its 123456789
  // nanoseconds become 1234567 ticks, with the last 89 dropped, so the whole value is
  // 126444736001234567.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "file.txt").c_str(), times, 0), 0);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "file.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // 100-nanosecond ticks since 1601.
  const std::uint64_t expected = (1000000000ULL + 11644473600ULL) * 10000000ULL + 1234567;
  // A file time is split into two 32-bit halves; the high one is widened before the shift so that
  // no bits are lost.
  const std::uint64_t written =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(written, expected);
  EXPECT_STREQ(data.cFileName, "file.txt");
}

TEST(FileTimeFromUnix, CountsTicksSince1601WithinWhatAFileTimeHolds) {
  constexpr std::int64_t k1601 = -11644473600LL;
  constexpr std::uint64_t k1970 = 116444736000000000ULL;
  constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFFULL;
  // The largest file time is 9223372036854775807 ticks, which is 922337203685 whole seconds and
  // 4775807 ticks more. That is why 477580700 nanoseconds in this second reach the limit exactly.
  constexpr std::int64_t kLastWholeSecond = 922337203685LL + k1601;  // its ticks still fit
  struct Case {
    std::int64_t seconds, nanoseconds;
    std::uint64_t ticks;
  };
  // Nanoseconds may be negative or exceed a second: 3000000000 of them add 30000000 ticks. Results
  // outside the range are held at 0 or at the largest value and do not wrap, even for the extreme
  // seconds.
  const Case cases[] = {
      {0, 0, k1970},
      {1000000000, 0, k1970 + 1000000000ULL * 10000000ULL},
      {0, 999999999, k1970 + 9999999},
      {0, 99, k1970},  // less than one tick
      {-1, 0, k1970 - 10000000},
      {0, -1000000, k1970 - 10000},  // a millisecond before 1970, as 0 s and -1 ms
      {0, 3000000000, k1970 + 30000000},
      {k1601, 0, 0},
      {k1601, 100, 1},
      {k1601 - 1, 999999999, 0},  // before 1601
      {std::numeric_limits<std::int64_t>::min(), 0, 0},
      {kLastWholeSecond, 0, 9223372036850000000ULL},
      {kLastWholeSecond, 477580700, kLargest},
      {kLastWholeSecond, 999999999, kLargest},
      {kLastWholeSecond + 1, 0, kLargest},
      {std::numeric_limits<std::int64_t>::max(), 999999999, kLargest},
  };
  for (const Case& c : cases) {
    const FILETIME time = FileTimeFromUnix(c.seconds, c.nanoseconds);
    EXPECT_EQ((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime, c.ticks)
        << c.seconds << " s " << c.nanoseconds << " ns";
  }
}

TEST(ForEachBaseNameAfter, GivesWhatFollowsThePrefixInTheBaseNamesFindFirstFileMatches) {
  TempDir dir;
  for (const char* name : {"photo.jpg", "Trip.2004.txt", "README", ".profile", "ÄRGER.doc"})
    WriteFile(dir / name);
  fs::create_directory(dir / "album");
  fs::create_directory(dir / "x.y");
  fs::create_directory_symlink("album", dir / "link");  // a link counts as a file
  // A multiset keeps repeats, so a rest reported twice would fail the comparison.
  const auto rests = [&](const std::string& folder, const char* prefix) {
    std::multiset<std::string> found;
    files::ForEachBaseNameAfter(folder, prefix,
                                [&](std::string_view rest) { found.emplace(rest); });
    return found;
  };

  struct Case {
    const char* prefix;
    std::multiset<std::string> rests;
  };
  // A file counts under its full name and under the name cut at each dot. Trip.2004.txt gives
  // trip, trip.2004 and trip.2004.txt, so the prefix "trip." leaves 2004 and 2004.txt. Prefixes
  // match in any case and the rests come back in lower case. The folders album and x.y give
  // nothing, while .profile cut at its dot gives an empty rest.
  const Case cases[] = {
      {"photo", {"", ".jpg"}},
      {"PHOTO", {"", ".jpg"}},
      {"phot", {"o", "o.jpg"}},
      {"photo.j", {"pg"}},
      {"trip.", {"2004", "2004.txt"}},
      {"README", {""}},
      {"ärger", {"", ".doc"}},
      {"link", {""}},
      {"album", {}},
      {"x", {}},
      {"zebra", {}},
      {"",
       {"", ".profile", "photo", "photo.jpg", "trip", "trip.2004", "trip.2004.txt", "readme",
        "ärger", "ärger.doc", "link"}},
  };
  // Read each time, and from a kept listing, of a folder settled long ago.
  const fs::file_time_type long_ago = fs::last_write_time(dir.path()) - std::chrono::hours(1);
  fs::last_write_time(dir.path(), long_ago);
  // Null leaves the variable unset, so the first round runs without kept listings; both rounds
  // must give the same results.
  for (const char* keep : {static_cast<const char*>(nullptr), "1"}) {
    const testing_support::ScopedEnvironment env(std::vector<std::pair<const char*, const char*>>{
        {"BRINDLEWORK_KEEP_FOLDER_LISTINGS", keep}});
    for (const Case& c : cases) {
      const auto found = rests(dir.str(), c.prefix);
      EXPECT_EQ(found, c.rests) << c.prefix << (keep ? ", kept" : "");
      // A base name that is the prefix itself: what FindFirstFileA(prefix + ".*") finds among
      // files.
      if (c.rests.count("") != 0) {
        EXPECT_FALSE(Find(dir / (std::string(c.prefix) + ".*")).empty()) << c.prefix;
      }
    }
    // A folder that does not exist produces no calls.
    EXPECT_TRUE(rests(dir / "missing", "").empty());
  }
}

TEST(ForEachBaseNameAfter, AKeptListingFollowsEveryChangeOfItsFolder) {
  const testing_support::ScopedEnvironment env(
      std::vector<std::pair<const char*, const char*>>{{"BRINDLEWORK_KEEP_FOLDER_LISTINGS", "1"}});
  TempDir dir, other;
  WriteFile(dir / "New name 001.jpg");
  WriteFile(other / "New name 007.jpg");
  // An hour before the folder's present time makes it look settled while remaining a believable
  // date.
  const fs::file_time_type long_ago = fs::last_write_time(dir.path()) - std::chrono::hours(1);
  const auto rests = [&](const fs::path& folder) {
    // Each change is dated back to the same time, so that only the folder's change time tells it.
    fs::last_write_time(folder, long_ago);
    std::set<std::string> found;
    files::ForEachBaseNameAfter(folder, "new name ",
                                [&](std::string_view rest) { found.emplace(rest); });
    return found;
  };
  using Names = std::set<std::string>;
  EXPECT_EQ(rests(dir.path()), (Names{"001", "001.jpg"}));
  // The same question twice in a row must give the same answer, whether read or kept. Asking about
  // another folder and then returning checks that listings of different folders are not mixed up.
  EXPECT_EQ(rests(dir.path()), (Names{"001", "001.jpg"}));
  EXPECT_EQ(rests(other.path()), (Names{"007", "007.jpg"})) << "another folder";
  EXPECT_EQ(rests(dir.path()), (Names{"001", "001.jpg"}));
  WriteFile(dir / "New name 002.png");
  EXPECT_EQ(rests(dir.path()), (Names{"001", "001.jpg", "002", "002.png"})) << "added";
  fs::rename(dir / "New name 001.jpg", dir / "New name 003.jpg");
  // The old name must vanish as well as the new one appear, so adding to the kept listing would
  // not be enough.
  EXPECT_EQ(rests(dir.path()), (Names{"002", "002.png", "003", "003.jpg"})) << "renamed";
  fs::remove(dir / "New name 002.png");
  // The folder takes the very name of the removed file, so the set of names is unchanged and just
  // the kind of entry differs. The 002 results must still disappear.
  fs::create_directory(dir / "New name 002.png");
  EXPECT_EQ(rests(dir.path()), (Names{"003", "003.jpg"})) << "a folder in a file's place";
}

}  // namespace
