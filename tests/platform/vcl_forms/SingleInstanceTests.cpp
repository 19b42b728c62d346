// One running copy of a program: the semaphore that marks it, held by real processes and freed by
// the kernel when one is killed, and the application window through which another copy finds it
// and has it raise its windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "platform/messages/Messages.h"
#include "platform/system/InstanceChannel.h"
#include "platform/system/RuntimeFiles.h"
#include "platform/system/WinBase.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/TopLevelWindows.h"
#include "tests/platform/vcl_forms/RunningCopy.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::StartsWith;
using testing_support::RunningCopy;

constexpr const char* kName = "Ramtide .04.";

std::string Created(DWORD error) { return "created " + std::to_string(error); }

TEST(NamedSemaphore, ASecondHolderSeesThatItExistsUntilTheFirstIsKilled) {
  RunningCopy first("hold", kName);
  ASSERT_EQ(first.FirstLine(), Created(ERROR_SUCCESS));

  HANDLE mine = CreateSemaphoreA(nullptr, 0, 1, kName);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CloseHandle(mine));
  EXPECT_EQ(RunningCopy("hold", kName).FirstLine(), Created(ERROR_ALREADY_EXISTS));

  // Killed, it runs no code of its own: the kernel drops the lock, and the next start is the
  // first copy again although the lock file stays.
  first.Kill();
  mine = CreateSemaphoreA(nullptr, 0, 1, kName);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(RunningCopy("hold", kName).FirstLine(), Created(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CloseHandle(mine));
  EXPECT_EQ(RunningCopy("hold", kName).FirstLine(), Created(ERROR_SUCCESS));
}

TEST(NamedSemaphore, NamesAreKeptApartAndInsideTheRuntimeFolder) {
  testing_support::ScopedUserHome home;
  const char* const names[] = {"a/b", "a%2Fb", "a_b", "../outside", "/", ""};
  std::vector<HANDLE> held;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    held.push_back(CreateSemaphoreA(nullptr, 0, 1, name));
    ASSERT_NE(held.back(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Also within one process, a second handle is a second copy.
    HANDLE again = CreateSemaphoreA(nullptr, 1, 1, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(again));
  }
  const std::filesystem::path folder = sys::RuntimeFolder();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            std::size(names));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "outside"));
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  for (HANDLE handle : held) EXPECT_TRUE(CloseHandle(handle));
  HANDLE reopened = CreateSemaphoreA(nullptr, 0, 1, "a/b");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(reopened));
}

// A marker that cannot be made in the runtime folder is made in the user's state home, so a second
// holder, in this process or another, still finds the first: a failed marker is never a first copy.
// With neither place usable there is no marker at all, and the caller is told.
TEST(NamedSemaphore, AMarkerThatCannotBeMadeInTheRuntimeFolderIsMadeElsewhereOrNotAtAll) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const fs::path& runtime)> block;
    bool needs_root = false;
  };
  const std::string marker = std::string("semaphore-") + kName;
  const std::vector<Case> cases = {
      {"no runtime folder", [](const fs::path&) { setenv("XDG_RUNTIME_DIR", "/dev/null/rt", 1); }},
      {"a folder in the marker's place",
       [&](const fs::path& runtime) { fs::create_directories(runtime / marker); }},
      {"a dangling link in the marker's place",
       [&](const fs::path& runtime) {
         fs::create_directories(runtime);
         fs::create_symlink("nowhere", runtime / marker);
       }},
      {"a runtime folder of another user",
       [](const fs::path& runtime) {
         fs::create_directories(runtime);
         ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) continue;
    testing_support::ScopedUserHome home;
    const fs::path runtime = home.dir().path() / "run/brindlework";
    c.block(runtime);
    HANDLE mine = CreateSemaphoreA(nullptr, 0, 1, kName);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(RunningCopy("hold", kName).FirstLine(), Created(ERROR_ALREADY_EXISTS));
    // The obstacle gone, a copy that now can lock the runtime folder still finds this one.
    std::error_code ignored;
    fs::remove(runtime / marker, ignored);
    EXPECT_EQ(RunningCopy("hold", kName).FirstLine(), Created(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(mine));
  }

  testing_support::ScopedUserHome home;
  setenv("XDG_RUNTIME_DIR", "/dev/null/rt", 1);
  setenv("XDG_STATE_HOME", "/dev/null/state", 1);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, kName), nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(NamedSemaphore, BadCountsAndHandlesAreRefused) {
  const struct { LONG initial, maximum; } bad[] = {{0, 0}, {-1, 1}, {2, 1}};
  for (const auto& counts : bad) {
    EXPECT_EQ(CreateSemaphoreA(nullptr, counts.initial, counts.maximum, "bad"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  HANDLE handle = CreateSemaphoreA(nullptr, 0, 1, "once");
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  int not_a_handle = 0;
  EXPECT_FALSE(CloseHandle(&not_a_handle));
}

TEST(RunningCopyWindow, IsFoundAndRaisesItsVisibleWindowsOnly) {
  RunningCopy copy("app", "Ramtide");
  ASSERT_THAT(copy.FirstLine(), StartsWith("listening 1"));

  const HWND found = FindWindowA("TApplication", "Ramtide");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FindWindowA("tapplication", "Ramtide"), found);
  EXPECT_EQ(FindWindowA("TApplication", "Other"), nullptr);
  EXPECT_EQ(FindWindowA("TApplication", "ramtide"), nullptr);

  // What a second copy does on finding the first.
  EXPECT_TRUE(BringWindowToTop(found));
  EXPECT_EQ(copy.NextLine(), "raised visible=1 hidden=0");
  EXPECT_TRUE(ShowWindow(found, SW_SHOWNORMAL));
  EXPECT_EQ(copy.NextLine(), "raised visible=1 hidden=0");
  // Hiding another program's windows is not ours to do.
  EXPECT_TRUE(ShowWindow(found, SW_HIDE));
  EXPECT_TRUE(BringWindowToTop(found));
  EXPECT_EQ(copy.NextLine(), "raised visible=1 hidden=0");
}

TEST(RunningCopyWindow, ASocketLeftByAKilledCopyIsNoObstacle) {
  const std::string socket = sys::InstanceSocketPath("TApplication", "Crashy");
  {
    RunningCopy crashed("app", "Crashy");
    ASSERT_THAT(crashed.FirstLine(), StartsWith("listening 1"));
    crashed.Kill();
  }
  ASSERT_TRUE(std::filesystem::exists(socket));
  EXPECT_EQ(FindWindowA("TApplication", "Crashy"), nullptr);

  RunningCopy next("app", "Crashy");
  ASSERT_THAT(next.FirstLine(), StartsWith("listening 1"));
  const HWND found = FindWindowA("TApplication", "Crashy");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(BringWindowToTop(found));
  EXPECT_EQ(next.NextLine(), "raised visible=1 hidden=0");
}

TEST(RunningCopyWindow, ALaterCopyLeavesTheRunningOnesSocketAlone) {
  RunningCopy first("app", "Shared");
  ASSERT_THAT(first.FirstLine(), StartsWith("listening 1"));
  RunningCopy second("app", "Shared");
  ASSERT_THAT(second.FirstLine(), StartsWith("listening 0"));

  // This process, started third, sets the same title before it looks for the running copy.
  vcl::Application->Initialize();
  vcl::Application->SetTitle("Shared");
  EXPECT_FALSE(vcl::Application->Listening());
  const HWND found = FindWindowA("TApplication", "Shared");
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, vcl::Application->Handle());
  EXPECT_TRUE(BringWindowToTop(found));
  EXPECT_EQ(first.NextLine(), "raised visible=1 hidden=0");
  EXPECT_EQ(second.NextLine(1000), "");
}

TEST(OwnApplication, ItsWindowIsFoundHereAndNeverShown) {
  vcl::Application->Initialize();
  vcl::Application->SetTitle("Solo");
  ASSERT_TRUE(vcl::Application->Listening());
  const HWND own = vcl::Application->Handle();
  EXPECT_TRUE(IsWindow(own));
  EXPECT_EQ(FindWindowA("TApplication", "Solo"), own);
  EXPECT_FALSE(ShowWindow(own, SW_HIDE));
  EXPECT_FALSE(ShowWindow(own, SW_SHOW));
  for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible());

  const std::filesystem::path exe = vcl::Application->ExeName();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "vcl_single_instance_tests");
}

// Last, since a terminated application stays terminated.
TEST(OwnApplication, RunsUntilTerminatedAlsoWhenItsLastWindowCloses) {
  vcl::Application->Initialize();
  QWidget window;
  window.show();
  bool ran_on = false;
  QTimer::singleShot(50, &window, [&] { window.close(); });
  QTimer::singleShot(300, [&] {
    ran_on = true;
    vcl::Application->Terminate();
  });
  vcl::Application->Run();
  EXPECT_TRUE(ran_on);
  EXPECT_TRUE(vcl::Application->Terminated());
  // Told to end before its loop starts, as a second copy is: the loop ends at once.
  vcl::Application->Run();
}

}  // namespace
