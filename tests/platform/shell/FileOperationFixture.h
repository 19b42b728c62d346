// Real files in a temporary folder, a fresh trash and journal, and a scripted answerer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/FileOperationUi.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/Trash.h"
#include "tests/support/TestSupport.h"

// Runs file operations on real files while a scripted answerer stands in for the user. SetUp
// installs ui_ and keeps the answerer it displaces, which TearDown puts back, so a test may
// install another one in between. Tests create files with Write, pass full paths from Paths to
// Move, then read the outcome from the folder, the trash and ui_. home_ is constructed before the
// other members and destroyed after them.
class FileOperationTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = shell::SetUi(ui_); }
  void TearDown() override { shell::SetUi(previous_); }

  struct Result {
    // A value that is not a success, so a Result that was never filled in cannot pass for one.
    int status = -1;
    bool aborted = false;
  };

  // Names each followed by a null character, with one more null after the last.
  static std::string List(const std::vector<std::string>& names) {
    std::string list;
    // The extra byte is the null that ends c_str(): {"a", "bc"} becomes a, null, b, c, null, and
    // the line below adds the closing null.
    for (const std::string& name : names) list.append(name.c_str(), name.size() + 1);
    list.push_back('\0');
    return list;
  }

  // One SHFileOperationA call; targets pair with sources under FOF_MULTIDESTFILES, else one folder.
  static Result Move(const std::vector<std::string>& sources,
                     const std::vector<std::string>& targets, FILEOP_FLAGS flags) {
    const std::string from = List(sources), to = List(targets);
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = flags;
    Result result;
    result.status = SHFileOperationA(&operation);
    result.aborted = operation.fAnyOperationsAborted;
    return result;
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  std::vector<std::string> Paths(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Path(name));
    return paths;
  }
  std::vector<std::string> Names() const { return testing_support::ListFolder(dir_.str()); }
  void Write(const std::string& name, const std::string& content) const {
    testing_support::WriteFile(Path(name), content);
  }
  std::string Read(const std::string& name) const { return testing_support::ReadFile(Path(name)); }
  std::vector<std::string> TrashFiles() const {
    const std::string files = shell::trash::HomeTrash() + "/files";
    // Until something has been trashed this folder may not exist, which counts as an empty trash.
    if (!std::filesystem::exists(files)) return {};
    return testing_support::ListFolder(files);
  }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  std::shared_ptr<shell::ScriptedUi> ui_ = std::make_shared<shell::ScriptedUi>();
  std::shared_ptr<shell::FileOperationUi> previous_;
};
