// Hidden windows and their messages, on the main thread's event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/system/MainThread.h"
#include "tests/support/QtTestEnv.h"

namespace {

using testing_support::WaitUntil;

// The tests need an event loop but no widgets, so a QCoreApplication is enough.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QCoreApplication>);

// A copy of one message. on_main is taken inside the window's method, so it tells which thread
// handled the message, not which one sent it.
struct Received {
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  bool on_main;
};

class MessagesTest : public ::testing::Test {
 protected:
  // The method answers with twice lParam, so a sender can tell a handled message from the 0 of a
  // missing window: 21 comes back as 42. It captures this, so the destructor has to release the
  // window before the members go.
  MessagesTest() {
    window_ = AllocateHWnd([this](TMessage& m) {
      received_.push_back({m.Msg, m.WParam, m.LParam, sys::IsMainThread()});
      m.Result = static_cast<LRESULT>(m.LParam) * 2;
    });
  }
  ~MessagesTest() override { DeallocateHWnd(window_); }

  HWND window_;
  std::vector<Received> received_;
};

TEST_F(MessagesTest, SendingOnTheMainThreadCallsTheMethodAtOnce) {
  EXPECT_EQ(SendMessageA(window_, WM_USER, 1, 21), 42);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].msg, WM_USER);
  EXPECT_EQ(received_[0].wparam, 1u);
}

TEST_F(MessagesTest, SendingFromAnotherThreadWaitsForTheMainThread) {
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessageA(window_, WM_USER + 1, 0, 50); });
  // The sender is blocked until the main thread runs events. Joining it before this wait would
  // leave both threads waiting for each other.
  EXPECT_TRUE(WaitUntil([&] { return result != -1; }));
  sender.join();
  EXPECT_EQ(result, 100);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_TRUE(received_[0].on_main);
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderOnTheEventLoop) {
  EXPECT_TRUE(PostMessageA(window_, WM_USER, 0, 1));
  std::thread poster([&] { PostMessageA(window_, WM_USER, 0, 2); });
  poster.join();
  // Posting queues even from the main thread, so nothing has been handled before events run. The
  // poster was joined first, which makes 1, 2 the only possible order.
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(WaitUntil([&] { return received_.size() == 2; }));
  EXPECT_EQ(received_[0].lparam, 1);
  EXPECT_EQ(received_[1].lparam, 2);
  EXPECT_TRUE(received_[1].on_main);
}

TEST_F(MessagesTest, AWindowThatIsGoneTakesNoMessages) {
  int calls = 0;
  HWND gone = AllocateHWnd([&](TMessage&) { ++calls; });
  ASSERT_TRUE(PostMessageA(gone, WM_USER, 0, 0));  // queued before the window goes
  // -1 means no answer yet; a window that is gone answers 0, so the two cannot be confused.
  std::atomic<LRESULT> sent{-1};
  std::thread sender([&] { sent = SendMessageA(gone, WM_USER, 0, 0); });
  // Most likely queued by now; if not, it finds no window. Either way it must not be handled.
  QThread::msleep(100);
  DeallocateHWnd(gone);
  EXPECT_TRUE(WaitUntil([&] { return sent != -1; }));
  sender.join();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sent, 0);
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(gone, WM_USER, 0, 0), 0);
  // A new window never gets the old handle.
  HWND next = AllocateHWnd(nullptr);
  EXPECT_NE(next, gone);
  DeallocateHWnd(next);
}

TEST(WindowHandleTest, AnObjectKeepsOneHandleUntilItIsDestroyed) {
  auto form = std::make_unique<QObject>();
  const HWND handle = WindowHandle(form.get());
  EXPECT_EQ(WindowHandle(form.get()), handle);
  EXPECT_EQ(WindowObject(handle), form.get());
  EXPECT_EQ(SendMessageA(handle, WM_USER, 0, 5), 0);  // DefWindowProcA until a method is set

  std::vector<UINT> got;
  // The call returns the method it replaced, which is empty here because none was set before.
  EXPECT_FALSE(SetWindowMethod(handle, [&](TMessage& m) {
    got.push_back(m.Msg);
    m.Result = 7;
  }));
  EXPECT_EQ(SendMessageA(handle, WM_CLOSE, 0, 0), 7);
  EXPECT_EQ(got, std::vector<UINT>{WM_CLOSE});

  form.reset();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(WindowObject(handle), nullptr);
}

// A component that hooks a window keeps the method it replaced and hands on what it does not
// handle; the window's defaults apply to windows of objects only.
TEST(WindowHandleTest, AHookHandsOnToTheKeptMethodAndTheDefaultsToObjectsOnly) {
  QObject form;
  const HWND handle = WindowHandle(&form);
  std::vector<UINT> earlier;
  SetWindowMethod(handle, [&](TMessage& m) {
    earlier.push_back(m.Msg);
    m.Result = 3;
  });
  // Declared ahead of the assignment because the lambda captures it by reference; by the time a
  // message arrives it holds the earlier method.
  TWndMethod kept;
  kept = SetWindowMethod(handle, [&](TMessage& m) {
    if (m.Msg == WM_USER) {
      m.Result = 9;
      return;
    }
    CallWindowMethod(kept, handle, m);
  });
  EXPECT_EQ(SendMessageA(handle, WM_USER, 0, 0), 9);
  EXPECT_EQ(SendMessageA(handle, WM_USER + 1, 0, 0), 3);
  EXPECT_EQ(earlier, std::vector<UINT>{WM_USER + 1});

  // Static because the lambda below is handed over without captures, and a static local can be
  // used without capturing it.
  static std::vector<HWND> defaulted;
  SetObjectWindowDefaults([](HWND window, UINT, WPARAM, LPARAM) -> LRESULT {
    defaulted.push_back(window);
    return 11;
  });
  // A null kept method sends the message on to the defaults, so this window now answers 11.
  SetWindowMethod(handle, [&](TMessage& m) { CallWindowMethod(nullptr, handle, m); });
  EXPECT_EQ(SendMessageA(handle, WM_SYSCOMMAND, 0, 0), 11);
  const HWND hidden = AllocateHWnd(nullptr);
  // A window made by AllocateHWnd belongs to no object, so the defaults are not asked and the
  // answer stays 0.
  EXPECT_EQ(SendMessageA(hidden, WM_SYSCOMMAND, 0, 0), 0);
  DeallocateHWnd(hidden);
  // The defaults are shared by all object windows, so they are cleared before the next test.
  SetObjectWindowDefaults(nullptr);
  EXPECT_EQ(SendMessageA(handle, WM_SYSCOMMAND, 0, 0), 0);
  EXPECT_EQ(defaulted, std::vector<HWND>{handle});
}

}  // namespace
