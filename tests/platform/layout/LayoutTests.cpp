#include "platform/layout/Layout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace {

// Puts back the folder that the tests' main names.
struct ModuleFolderGuard {
  ~ModuleFolderGuard() {
    std::string bin = testing_support::ProgramPath("");
    bin.pop_back();
    layout::SetModuleFolder(bin);
  }
};

TEST(Layout, ModulesLieBesideTheProgramElseInThePrivateLibraryFolder) {
  ModuleFolderGuard guard;
  const std::string folder = layout::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(layout::ProgramFile(), folder + "layout_tests");

  layout::SetModuleFolder("");
  // This program's own file stands for a module that lies beside it.
  EXPECT_EQ(layout::ModulePath("layout_tests"), folder + "layout_tests");
  const std::filesystem::path installed =
      (std::filesystem::path(folder) / "../lib/brindlework/absent.so").lexically_normal();
  EXPECT_EQ(layout::ModulePath("absent.so"), installed.string());

  layout::SetModuleFolder("/opt/modules");
  EXPECT_EQ(layout::ModulePath("absent.so"), "/opt/modules/absent.so");
}

}  // namespace
