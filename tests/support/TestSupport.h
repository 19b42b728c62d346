// Shared test fixtures: every test process runs with HOME and the XDG folders in a fresh temporary
// folder (see TestMain.cpp), so no test touches a user's real settings or files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // path() / name as a string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points HOME and the XDG folders at a fresh temporary folder for the object's lifetime, so that a
// test starts with an empty registry, trash and journal.
class ScopedUserHome {
 public:
  ScopedUserHome();
  ~ScopedUserHome();
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Sets environment variables (nullptr: unsets them) for its lifetime.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<const char*, const char*>>& values);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void WriteFile(const std::string& path, const std::string& content = "");
std::string ReadFile(const std::string& path);
// The names in a folder, sorted by bytes.
std::vector<std::string> ListFolder(const std::string& folder);

// A program or module of the suite: in SUITE_BIN_DIR, which CTest sets, or else in the bin folder
// of the build that made the test.
std::string ProgramPath(const std::string& name);

struct ProcessResult {
  int exit_code = -1;
  std::string out, err;
};
// Runs a program without a shell, with stdin from input.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "");
// The same with standard output on a terminal of its own, whose bytes come back unchanged, for
// what a program writes differently to a person and to another program.
ProcessResult RunProgramOnTerminal(const std::string& program,
                                   const std::vector<std::string>& args);

// A folder made read-only where it is, by a read-only bind mount of it over itself (the tests run
// as root), undone when the object goes. Where mounting is refused, Mounted() is false and Why()
// says why, for the test to skip with.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::string folder);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testing_support
