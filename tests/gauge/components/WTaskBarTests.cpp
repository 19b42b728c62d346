// The tray icon through a recording notification area, and its callback messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "gauge/components/WTaskBar.h"
#include "platform/graphics/Icon.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/QtTestEnv.h"

namespace {

using testing_support::WaitUntil;

// Registered while statics are initialised, so it is in place before any test runs. googletest
// takes ownership of the pointer, so nothing here may delete it.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// Takes the place of the desktop's notification area and keeps the calls in order, so a test can
// check both which messages were sent and what the record held each time.
class RecordingArea : public notify::NotificationArea {
 public:
  struct Call {
    DWORD message;
    NOTIFYICONDATAA data;
    std::string icon;  // the picture the handle names at the time of the call
  };
  BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) override {
    // The record is copied and the picture's name looked up during the call, because the tray or
    // the test may change or free the handle before the expectations run. A null handle passes
    // through here too, as on the tray's last NIM_DELETE.
    calls.push_back({message, data, graphics::IconName(data.hIcon)});
    return TRUE;
  }
  std::vector<DWORD> Messages() const {
    std::vector<DWORD> messages;
    for (const Call& call : calls) messages.push_back(call.message);
    return messages;
  }
  std::vector<Call> calls;
};

std::unique_ptr<vcl::TIcon> MakeIcon(const std::string& name) {
  auto icon = std::make_unique<vcl::TIcon>();
  icon->SetHandle(graphics::CreateThemeIcon(name));
  return icon;
}

// googletest builds a new fixture for each test, so every test starts with an empty list of calls.
// A tray declared in a test body is destroyed before the fixture, so its closing NIM_DELETE still
// reaches area_ and not the area that was installed before.
class TaskbarTest : public ::testing::Test {
 protected:
  TaskbarTest() { previous_ = notify::SetNotificationArea(&area_); }
  // Runs before area_ is destroyed, so the installed pointer never refers to a dead object.
  ~TaskbarTest() override { notify::SetNotificationArea(previous_); }

  RecordingArea area_;
  QWidget form_;
  notify::NotificationArea* previous_;
};

TEST_F(TaskbarTest, ConstructionFillsTheRecordButCallsNothing) {
  TWinTaskbar tray(&form_);
  EXPECT_TRUE(area_.calls.empty());
  EXPECT_FALSE(tray.ShowIcon());
  EXPECT_TRUE(tray.Icon()->Empty());
  EXPECT_EQ(tray.Hint(), "");

  // Setting the picture while the icon is hidden already makes one call. The record checked below
  // is therefore that of the second call, made by SetShowIcon.
  auto icon = MakeIcon("gauge-4");
  tray.SetIcon(icon.get());
  tray.SetShowIcon(true);
  const NOTIFYICONDATAA& data = area_.calls.back().data;
  EXPECT_EQ(data.cbSize, 88u);
  EXPECT_EQ(data.hWnd, tray.Handle());
  EXPECT_EQ(data.uID, 0u);
  // 7 is NIF_MESSAGE, NIF_ICON and NIF_TIP together (1 + 2 + 4): the callback message, the picture
  // and the tooltip all count.
  EXPECT_EQ(data.uFlags, 7u);
  // WM_USER + 123, that is 1024 + 123. The tests below send this message to the tray's window to
  // play the part of the notification area.
  EXPECT_EQ(data.uCallbackMessage, 1147u);
  EXPECT_EQ(area_.calls.back().icon, "gauge-4");
}

// The scenarios pin down one rule. A write while the icon is hidden or has no picture sends
// NIM_DELETE, even if nothing was shown. With both in place, the first refresh sends NIM_ADD and
// later ones NIM_MODIFY, until a NIM_DELETE makes the next one an add again. Only an unchanged
// hint sends nothing, and the comparison minds case: "RAMTIDE" after "Ramtide" is a change.
TEST_F(TaskbarTest, EachWriteRefreshesTheNotificationArea) {
  struct Step {
    std::function<void(TWinTaskbar&)> write;
    std::vector<DWORD> calls;  // all calls so far
  };
  const auto icon = MakeIcon("gauge-1");
  // The flag and the hint are captured by value, since the factory's parameter is gone by the time
  // the step runs. The picture can be captured by reference because it lives as long as the test.
  const auto show = [](bool on) { return [on](TWinTaskbar& t) { t.SetShowIcon(on); }; };
  const auto set_icon = [&](TWinTaskbar& t) { t.SetIcon(icon.get()); };
  const auto hint = [](std::string h) { return [h](TWinTaskbar& t) { t.SetHint(h); }; };
  const std::vector<std::pair<const char*, std::vector<Step>>> scenarios = {
      {"shown without a picture, then given one",
       {{show(true), {NIM_DELETE}}, {set_icon, {NIM_DELETE, NIM_ADD}}}},
      {"a picture while hidden, then shown",
       {{set_icon, {NIM_DELETE}}, {show(true), {NIM_DELETE, NIM_ADD}}}},
      {"shown again, hidden, shown",
       {{set_icon, {NIM_DELETE}},
        {show(true), {NIM_DELETE, NIM_ADD}},
        {show(true), {NIM_DELETE, NIM_ADD, NIM_MODIFY}},
        {show(false), {NIM_DELETE, NIM_ADD, NIM_MODIFY, NIM_DELETE}},
        {show(true), {NIM_DELETE, NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_ADD}}}},
      {"the same hint calls nothing",
       {{set_icon, {NIM_DELETE}},
        {show(true), {NIM_DELETE, NIM_ADD}},
        {hint("Ramtide"), {NIM_DELETE, NIM_ADD, NIM_MODIFY}},
        {hint("Ramtide"), {NIM_DELETE, NIM_ADD, NIM_MODIFY}},
        {hint("RAMTIDE"), {NIM_DELETE, NIM_ADD, NIM_MODIFY, NIM_MODIFY}}}},
  };
  for (const auto& [name, steps] : scenarios) {
    SCOPED_TRACE(name);
    // The tray of the previous scenario sent its own NIM_DELETE when it was destroyed at the end
    // of the loop body, so the list has to be emptied before each scenario.
    area_.calls.clear();
    TWinTaskbar tray(&form_);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i].write(tray);
      EXPECT_EQ(area_.Messages(), steps[i].calls) << "after step " << i;
    }
  }
}

TEST_F(TaskbarTest, TheTooltipKeepsItsFirst63BytesWithoutCuttingACharacter) {
  TWinTaskbar tray(&form_);
  const std::string long_hint(100, 'x');
  // The hint is set on a hidden tray without a picture, which still makes a call, so there is a
  // record to look at.
  tray.SetHint(long_hint);
  EXPECT_EQ(std::string(area_.calls.back().data.szTip), std::string(63, 'x'));
  EXPECT_EQ(tray.Hint(), long_hint);
  // 62 ASCII bytes, then a two-byte character that would end past byte 63.
  tray.SetHint(std::string(62, 'x') + "\xC3\xA9" + "tail");
  // The character would take bytes 63 and 64. Cutting at 63 would leave a lone \xC3, which is not
  // valid UTF-8, so the whole character goes and 62 bytes remain.
  EXPECT_EQ(std::string(area_.calls.back().data.szTip), std::string(62, 'x'));
}

TEST_F(TaskbarTest, TheShownHandleOutlivesChangesToThePictureUntilTheNextRefresh) {
  TWinTaskbar tray(&form_);
  auto icon = MakeIcon("gauge-2");
  tray.SetIcon(icon.get());
  tray.SetShowIcon(true);
  const HICON shown = area_.calls.back().data.hIcon;
  // From here on the tray depends on its own copy of the picture. Neither destroying the source
  // nor changing the tray's picture in place makes a call, so the count stays at the two made by
  // SetIcon and SetShowIcon.
  icon.reset();
  tray.Icon()->SetHandle(graphics::CreateThemeIcon("gauge-7"));  // changed in place
  EXPECT_EQ(area_.calls.size(), 2u);
  EXPECT_EQ(graphics::IconName(shown), "gauge-2");  // still valid, still the picture shown
  // Any write that refreshes will do. The new hint sends NIM_MODIFY, and that call picks up the
  // handle set in place above.
  tray.SetHint("now");
  EXPECT_EQ(area_.calls.back().message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(area_.calls.back().icon, "gauge-7");
}

TEST_F(TaskbarTest, DestructionRemovesTheIcon) {
  auto tray = std::make_unique<TWinTaskbar>(&form_);
  auto icon = MakeIcon("gauge-0");
  tray->SetIcon(icon.get());
  tray->SetShowIcon(true);
  // Read before the reset, because the tray can no longer be asked for its window afterwards.
  const HWND window = tray->Handle();
  tray.reset();
  EXPECT_EQ(area_.calls.back().message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(area_.calls.back().data.hIcon, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(TaskbarTest, AnOwnerThatIsNotAFormIsRefused) {
  QObject not_a_form;
  // A widget with a parent is not a window of its own, so it does not count as a form.
  QWidget child(&form_);
  EXPECT_THROW(TWinTaskbar{&not_a_form}, vcl::Exception);
  EXPECT_THROW(TWinTaskbar{&child}, vcl::Exception);
  EXPECT_THROW(TWinTaskbar{nullptr}, vcl::Exception);
}

// Logs the calls of the window procedure.
class LoggingTaskbar : public TCustomWinTaskbar {
 public:
  using TCustomWinTaskbar::TCustomWinTaskbar;
  std::vector<std::string> log;

 protected:
  // The overrides do not call the base class, so the log shows only which method the window
  // procedure chose. Buttons and shift states are logged as numbers: "down 1 0" is the right
  // button with no shift keys.
  void DblClick() override { log.push_back("dblclick"); }
  void MouseDown(vcl::TMouseButton b, vcl::TShiftState s, int, int) override {
    log.push_back("down " + std::to_string(b) + " " + std::to_string(s));
  }
  void MouseMove(vcl::TShiftState s, int, int) override {
    log.push_back("move " + std::to_string(s));
  }
  void MouseUp(vcl::TMouseButton b, vcl::TShiftState s, int, int) override {
    log.push_back("up " + std::to_string(b) + " " + std::to_string(s));
  }
};

// The mouse code travels in the last parameter of the callback message. The three double-click
// codes end in the same call, which does not say which button it was. Codes without a call of
// their own, such as the wheel's 0x020A, are ignored, and the answer is still 0.
TEST_F(TaskbarTest, TheWindowProcedureTurnsEachMouseCodeIntoItsCall) {
  LoggingTaskbar tray(&form_);
  const std::vector<std::pair<LPARAM, std::string>> codes = {{WM_MOUSEMOVE, "move 0"},
                                                             {WM_LBUTTONDOWN, "down 0 0"},
                                                             {WM_LBUTTONUP, "up 0 0"},
                                                             {WM_LBUTTONDBLCLK, "dblclick"},
                                                             {WM_RBUTTONDOWN, "down 1 0"},
                                                             {WM_RBUTTONUP, "up 1 0"},
                                                             {WM_RBUTTONDBLCLK, "dblclick"},
                                                             {WM_MBUTTONDOWN, "down 2 0"},
                                                             {WM_MBUTTONUP, "up 2 0"},
                                                             {WM_MBUTTONDBLCLK, "dblclick"},
                                                             {0x020A, ""},
                                                             {WM_USER, ""}};
  for (const auto& [code, call] : codes) {
    tray.log.clear();
    EXPECT_EQ(SendMessageA(tray.Handle(), 1147, 0, code), 0);
    EXPECT_EQ(tray.log, call.empty() ? std::vector<std::string>{} : std::vector{call}) << code;
  }
  tray.log.clear();
  SendMessageA(tray.Handle(), WM_LBUTTONDOWN, 0, WM_LBUTTONDOWN);  // not the callback message
  EXPECT_TRUE(tray.log.empty());
}

// A click is counted when the left button comes up. In a left double-click the second release
// counts only if OnDblClick is unbound: bound gives 1 click and 1 double-click, unbound gives 2
// clicks and none. The right and middle buttons can double-click but never click.
TEST_F(TaskbarTest, ClicksAndDoubleClicks) {
  struct Case {
    const char* name;
    std::vector<LPARAM> codes;
    bool dblclick_bound;
    int clicks, dblclicks;
  };
  const Case cases[] = {
      {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, true, 1, 0},
      {"left double-click",
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       true,
       1,
       1},
      {"left double-click, OnDblClick unbound",
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       false,
       2,
       0},
      {"right double-click",
       {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
       true,
       0,
       1},
      {"middle double-click",
       {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP},
       true,
       0,
       1},
      {"right press without a menu", {WM_RBUTTONDOWN, WM_RBUTTONUP}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWinTaskbar tray(&form_);
    int clicks = 0, dblclicks = 0;
    tray.SetOnClick([&](QObject* sender) {
      EXPECT_EQ(sender, &tray);
      ++clicks;
    });
    if (c.dblclick_bound) {
      tray.SetOnDblClick([&](QObject* sender) {
        EXPECT_EQ(sender, &tray);
        ++dblclicks;
      });
    }
    for (LPARAM code : c.codes) SendMessageA(tray.Handle(), 1147, 0, code);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(dblclicks, c.dblclicks);
  }
}

TEST_F(TaskbarTest, TheRightPressPopsTheMenuUpAndThenPostsToTheForm) {
  TWinTaskbar tray(&form_);
  vcl::TPopupMenu menu(&form_);
  vcl::TMenuItem show(&form_), exit(&form_);
  show.SetCaption("&Show");
  exit.SetCaption("E&xit");
  menu.Items()->Add(&show);
  menu.Items()->Add(&exit);
  QObject* clicked = nullptr;
  exit.OnClick = [&](QObject* sender) { clicked = sender; };
  tray.SetPopUpMenu(&menu);

  std::vector<UINT> form_messages;
  SetWindowMethod(WindowHandle(&form_), [&](TMessage& m) { form_messages.push_back(m.Msg); });
  bool menu_was_open = false;
  // Has to be queued before the press is sent: SendMessageA does not return while the menu is
  // open, so only the menu's own event loop can run this.
  QTimer::singleShot(0, [&] {
    QMenu* shown = menu.Showing();
    menu_was_open = shown != nullptr;
    if (!shown) return;
    // The second entry, Exit, as the items were added in that order. Closing the menu afterwards
    // lets the blocked SendMessageA return.
    shown->actions().at(1)->trigger();
    shown->close();
  });
  SendMessageA(tray.Handle(), 1147, 0, WM_RBUTTONDOWN);  // returns when the menu has closed
  EXPECT_TRUE(menu_was_open);
  EXPECT_EQ(clicked, &exit);
  EXPECT_TRUE(form_messages.empty());  // posted, not sent
  EXPECT_TRUE(WaitUntil([&] { return !form_messages.empty(); }));
  EXPECT_EQ(form_messages, std::vector<UINT>{WM_USER});

  form_messages.clear();
  // Neither the release nor another button opens the menu or posts to the form. Events are
  // processed first, so that a posted message would have arrived.
  SendMessageA(tray.Handle(), 1147, 0, WM_RBUTTONUP);
  SendMessageA(tray.Handle(), 1147, 0, WM_MBUTTONDOWN);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form_messages.empty());
}

TEST_F(TaskbarTest, ForgetsAPopupMenuThatIsDestroyed) {
  TWinTaskbar tray(&form_);
  auto menu = std::make_unique<vcl::TPopupMenu>(&form_);
  tray.SetPopUpMenu(menu.get());
  // The menu goes while the tray still refers to it. The tray has to drop its pointer, or the
  // press below would use a destroyed menu.
  menu.reset();
  EXPECT_EQ(tray.PopUpMenu(), nullptr);
  SendMessageA(tray.Handle(), 1147, 0, WM_RBUTTONDOWN);  // nothing to pop up
}

TEST(DesktopTaskbarTest, WithoutANotificationAreaNothingFails) {
  // Offscreen, the desktop has no notification area.
  QWidget form;
  auto tray = std::make_unique<TWinTaskbar>(&form);
  auto icon = MakeIcon("computer");
  tray->SetIcon(icon.get());
  tray->SetShowIcon(true);
  tray->SetHint("Ramtide v1.98");
  // This icon dies at the end of the statement, so the tray must have taken its own copy by then.
  tray->SetIcon(MakeIcon("drive-harddisk").get());
  // ShowIcon reports what was asked for, not whether an icon can be seen.
  EXPECT_TRUE(tray->ShowIcon());
  tray.reset();
}

}  // namespace
