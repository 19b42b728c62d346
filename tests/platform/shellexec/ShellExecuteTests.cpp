// ShellExecuteA for links: which targets open, as what, and how the handler is started.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shellexec/ShellExecute.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/RecordingLauncher.h"
#include "tests/support/TestSupport.h"

namespace {

// Calls ShellExecuteA with links and with other targets, and checks both the returned number and
// what reaches the handler. The fixture's tests read the URLs from a RecordingLauncher. The last
// test goes without it: it puts a script named xdg-open first in PATH and reads back the arguments
// the script was started with.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QCoreApplication>);

class ShellExecuteTest : public ::testing::Test {
 protected:
  // The returned handle is really a number: above 32 means success, anything else is an error
  // code, hence the cast before comparing.
  static std::intptr_t Run(const char* file, const char* verb = "open") {
    return reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, verb, file, nullptr, ".", SW_SHOWNORMAL));
  }

  testing_support::RecordingLauncher launcher_;
};

TEST_F(ShellExecuteTest, OpensLinksAndNothingElse) {
  const std::string long_path = "www.example.org/" + std::string(200, 'a');
  // An empty second string marks a target that must be refused. Backslashes turn into slashes up
  // to the query, but one inside the query is data and becomes %5C.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http:\\\\www.example.org", "http://www.example.org"},
      {"http:\\\\www.example.org\\a\\b?q=c\\d", "http://www.example.org/a/b?q=c%5Cd"},
      {"HTTP://Example.org/x", "http://example.org/x"},
      {"https://example.org/a b", "https://example.org/a%20b"},
      {"ftp:\\\\ftp.example.org", "ftp://ftp.example.org"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"www.example.org", "http://www.example.org"},
      {"ftp.example.org", "ftp://ftp.example.org"},
      {"http:\\\\" + long_path, "http://" + long_path},  // longer than any fixed buffer
      {"/usr/bin/xterm", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"-e", ""},
      {"http:\\\\", ""},
      {"mailto:", ""},
      {"http://example.org/\nnext", ""},
      {"", ""},
  };
  for (const auto& [target, url] : cases) {
    // Cleared for each case, so that the comparison below sees exactly one URL, from this call.
    launcher_.urls.clear();
    const std::intptr_t result = Run(target.c_str());
    if (url.empty()) {
      EXPECT_EQ(result, SE_ERR_NOASSOC) << target;
      EXPECT_TRUE(launcher_.urls.empty()) << target;
    } else {
      EXPECT_GT(result, 32) << target;
      EXPECT_EQ(launcher_.urls, std::vector{url}) << target;
    }
  }
}

TEST_F(ShellExecuteTest, OnlyTheOpenVerbAndAStartedHandlerSucceed) {
  EXPECT_GT(Run("www.example.org", nullptr), 32);
  EXPECT_GT(Run("www.example.org", "Open"), 32);
  EXPECT_EQ(Run("www.example.org", "print"), SE_ERR_NOASSOC);
  EXPECT_EQ(Run(nullptr), SE_ERR_FNF);
  // Only the first two calls got as far as the launcher; the refused verb and the null file did
  // not.
  EXPECT_EQ(launcher_.urls.size(), 2u);
  launcher_.succeed = false;
  EXPECT_LE(Run("www.example.org"), 32);
}

TEST(DesktopLauncherTest, HandsTheUrlToXdgOpenAsOneArgumentWithoutAShell) {
  // A stand-in xdg-open that writes its arguments, one a line, and how many there were.
  testing_support::TempDir bin;
  const std::string record = bin / "args";
  // The script writes under another name and renames at the end, so the record is complete as soon
  // as it exists.
  testing_support::WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" +
                                                   record +
                                                   ".tmp'\n"
                                                   "mv '" +
                                                   record + ".tmp' '" + record + "'\n");
  QFile::setPermissions(QString::fromStdString(bin / "xdg-open"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.str() + ":" + saved_path).c_str(), 1);

  // A shell would split this at the ampersand and semicolon and run the touch, leaving a file that
  // the last check looks for.
  const char* target = "http://example.org/?a=$(touch pwned);b='c'&d=`id`";
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL));
  // Restored before the assertions, since a failing ASSERT_TRUE leaves the test at once.
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_GT(result, 32);
  ASSERT_TRUE(
      testing_support::WaitUntil([&] { return QFile::exists(QString::fromStdString(record)); }));
  const std::string args = testing_support::ReadFile(record);
  EXPECT_EQ(args, "1\n" + shellexec::LinkUrl(target) + "\n");
  EXPECT_FALSE(QFile::exists("pwned"));
}

}  // namespace
