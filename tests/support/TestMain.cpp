// The main of every test executable: pins the locale and gives the whole process a temporary home,
// so that even a test that forgets its own fixture cannot touch the user's settings or files.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/layout/Layout.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  testing_support::ScopedUserHome home;
  // A test program lies in neither layout: the modules it loads are in the build's bin folder.
  std::string modules = testing_support::ProgramPath("");
  modules.pop_back();
  layout::SetModuleFolder(modules);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
