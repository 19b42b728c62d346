#include "platform/files/FileQuery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

std::set<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do names.insert(data.cFileName);
  while (FindNextFileA(search, &data));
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
  fs::create_directory(dir / "sub.txt");

  DWORD error = 0;
  EXPECT_EQ(Find(dir / "*.txt", &error), (std::set<std::string>{"a.txt", "B.TXT", "sub.txt"}));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(Find(dir / "*").size(), 5u) << "\".\" and \"..\" are never reported";
  EXPECT_EQ(Find(dir / "notes.*"), std::set<std::string>{"notes"});

  EXPECT_TRUE(Find(dir / "*.png", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Find(dir / "missing/*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WIN32_FIND_DATAA data;
  EXPECT_FALSE(FindNextFileA(reinterpret_cast<HANDLE>(&data), &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(&data)));
}

TEST(FileAttributes, FileFolderLinkHiddenReadOnly) {
  TempDir dir;
  WriteFile(dir / "file.txt", "hello");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink("folder", dir / "link");
  WriteFile(dir / ".hidden");
  WriteFile(dir / "locked.txt");
  fs::permissions(dir / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  const std::pair<const char*, DWORD> cases[] = {
      {"file.txt", FILE_ATTRIBUTE_NORMAL},    {"folder", FILE_ATTRIBUTE_DIRECTORY},
      {"link", FILE_ATTRIBUTE_REPARSE_POINT},  // the link itself, not the folder it leads to
      {".hidden", FILE_ATTRIBUTE_HIDDEN},     {"locked.txt", FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& [name, attributes] : cases) {
    EXPECT_EQ(GetFileAttributesA((dir / name).c_str()), attributes) << name;
    WIN32_FIND_DATAA data;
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
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "file.txt").c_str(), times, 0), 0);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "file.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // 100-nanosecond ticks since 1601.
  const std::uint64_t expected = (1000000000ULL + 11644473600ULL) * 10000000ULL;
  const std::uint64_t written =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(written, expected);
  EXPECT_STREQ(data.cFileName, "file.txt");
}

TEST(FolderSnapshot, AnswersAsFindFirstFileWould) {
  TempDir dir;
  for (const char* name : {"photo.jpg", "Trip.2004.txt", "README", ".profile", "ÄRGER.doc"})
    WriteFile(dir / name);
  fs::create_directory(dir / "album");
  fs::create_directory(dir / "x.y");
  fs::create_directory_symlink("album", dir / "link");  // a link counts as a file
  const auto snapshot = files::FolderSnapshot::Read(dir.str());

  struct Case {
    const char* base;
    bool any_file, any_folder;
  };
  const Case cases[] = {
      {"photo", true, false}, {"PHOTO", true, false},     {"photo.jpg", true, false},
      {"trip", true, false},  {"trip.2004", true, false}, {"readme", true, false},
      {"album", false, true}, {"x", false, true},         {"x.y", false, true},
      {"link", true, false},  {"", true, false},          {"ärger", true, false},
      {"phot", false, false}, {"photo.j", false, false},  {"Trip.2", false, false},
  };
  for (const Case& c : cases) {
    const auto match = snapshot->FindBaseName(c.base);
    EXPECT_EQ(match.any_file, c.any_file) << c.base;
    EXPECT_EQ(match.any_folder, c.any_folder) << c.base;
    EXPECT_EQ(match.found(), !Find(dir / (std::string(c.base) + ".*")).empty()) << c.base;
  }
  EXPECT_FALSE(files::FolderSnapshot::Read(dir / "missing")->FindBaseName("photo").found());
}

TEST(FolderSnapshot, LargeFolderAnswersEveryName) {
  TempDir dir;
  constexpr int kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) WriteFile(dir / ("file " + std::to_string(i) + ".dat"));
  const auto snapshot = files::FolderSnapshot::Read(dir.str());
  for (int i = 0; i < kFiles; ++i)
    ASSERT_TRUE(snapshot->FindBaseName("FILE " + std::to_string(i)).any_file) << i;
  EXPECT_FALSE(snapshot->FindBaseName("file " + std::to_string(kFiles)).found());
}

TEST(FolderCache, ReadsEachFolderOnce) {
  TempDir dir;
  files::FolderCache cache;
  EXPECT_FALSE(cache.Folder(dir.str()).FindBaseName("new").found());
  WriteFile(dir / "new.txt");
  EXPECT_FALSE(cache.Folder(dir.str()).FindBaseName("new").found()) << "the folder was read again";
  EXPECT_TRUE(files::FolderCache().Folder(dir.str()).FindBaseName("new").found());
}

}  // namespace
