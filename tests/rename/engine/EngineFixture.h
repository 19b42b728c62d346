// A fresh registry, trash and journal per test, real files in a temporary folder, and a scripted
// answerer in place of the file operation's dialogs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/FileOperationUi.h"
#include "platform/vcl/Classes.h"
#include "tests/support/TestSupport.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = std::make_shared<shell::ScriptedUi>();
    previous_ = shell::SetUi(ui_);
  }
  void TearDown() override { shell::SetUi(previous_); }

  // Creates the files (content: their own name) and returns the batch of their full paths, sorted
  // as the callers sort it.
  vcl::TStringList Files(const std::vector<std::string>& names) {
    vcl::TStringList batch;
    for (const std::string& name : names) {
      testing_support::WriteFile(dir_ / name, name);
      batch.Add(dir_ / name);
    }
    batch.Sort();
    return batch;
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::vector<std::string> Names() const { return testing_support::ListFolder(dir_.str()); }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  std::shared_ptr<shell::ScriptedUi> ui_;
  std::shared_ptr<shell::FileOperationUi> previous_;
};
