// The link label: its look in each mouse state and the target that a click opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "gauge/components/urllabel.h"
#include "platform/shellexec/ShellExecute.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/RecordingLauncher.h"

namespace {

// Registered during static initialization, before the tests run. GoogleTest owns the environment
// and deletes it; widgets need a QApplication, not just a QCoreApplication.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

const QColor kBlue(0, 0, 255), kRed(255, 0, 0);

// Sends events straight to the label, so its handlers have finished when a helper returns and the
// look can be checked at once, without a real pointer.
class UrlLabelTest : public ::testing::Test {
 protected:
  // The size decides what counts as inside: the default point {5, 5} is, {500, 5} is not.
  UrlLabelTest() { label_.resize(100, 20); }

  void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF at = {5, 5}) {
    // As Qt reports it, the button is among those held during a press and no longer among them at
    // its release.
    QMouseEvent event(type, at, label_.mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&label_, &event);
  }
  void Click(Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, button);
    Mouse(QEvent::MouseButtonRelease, button);
  }
  void Enter() {
    QEnterEvent event({5, 5}, {5, 5}, label_.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&label_, &event);
  }
  void Leave() {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&label_, &event);
  }
  QColor Colour() const { return label_.palette().color(QPalette::WindowText); }
  bool Underlined() const { return label_.font().underline(); }

  testing_support::RecordingLauncher launcher_;
  QWidget form_;
  // Declared after form_ and so destroyed first: the label leaves its parent before the form
  // deletes its remaining children, which must not include a member.
  TURLLabel label_{&form_};
};

// A label as it is placed, with nothing set but its caption.
TEST_F(UrlLabelTest, ANewLabelIsAWebLinkInBlueThatTurnsRedWhilePressed) {
  label_.SetCaption("www.example.org");
  EXPECT_EQ(Colour(), kBlue);
  EXPECT_TRUE(Underlined());
  EXPECT_EQ(label_.cursor().shape(), Qt::PointingHandCursor);
  // The pointer alone changes nothing; the pressed button does.
  Enter();
  EXPECT_EQ(Colour(), kBlue);
  EXPECT_TRUE(Underlined());
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(Colour(), kRed);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
  EXPECT_EQ(Colour(), kBlue);
  // Comparing the whole list also proves that press and release together opened the link just
  // once.
  EXPECT_EQ(launcher_.urls, std::vector<std::string>{"http://www.example.org"});
}

TEST_F(UrlLabelTest, AClickOpensTheCaptionBehindThePrefixOfItsType) {
  const std::string long_path = "www.example.org/" + std::string(100, 'p');
  struct Case {
    TLabelType type;
    std::string caption, target, url;
  };
  // Target keeps backslashes after "http:" and "ftp:", while the launcher receives forward
  // slashes; "mailto:" is the same in both. The last caption has 116 characters and must come
  // through uncut.
  const Case cases[] = {
      {hmHTTP, "www.example.org", "http:\\\\www.example.org", "http://www.example.org"},
      {hmMAIL, "someone@example.org", "mailto:someone@example.org", "mailto:someone@example.org"},
      {hmFTP, "ftp.example.org", "ftp:\\\\ftp.example.org", "ftp://ftp.example.org"},
      {hmHTTP, long_path, "http:\\\\" + long_path, "http://" + long_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The label and launcher serve all cases, so the earlier launch must go before the lists are
    // compared.
    launcher_.urls.clear();
    label_.SetLabelType(c.type);
    label_.SetCaption(c.caption);
    EXPECT_EQ(label_.Target(), c.target);
    Click();
    EXPECT_EQ(launcher_.urls, std::vector{c.url});
    // The prefix belongs to the target alone and must not leak into the caption.
    EXPECT_EQ(label_.Caption(), c.caption);
  }
}

TEST_F(UrlLabelTest, OnlyALeftClickInsideTheLabelOpens) {
  label_.SetCaption("www.example.org");
  Click(Qt::RightButton);
  Click(Qt::MiddleButton);
  // The press is inside, so the place of the release alone decides that nothing opens.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {500, 5});  // released outside
  EXPECT_TRUE(launcher_.urls.empty());
}

TEST_F(UrlLabelTest, ColoursAndUnderlineFollowTheMouse) {
  struct Step {
    std::function<void()> act;
    QColor colour;
    bool underlined;
  };
  label_.SetCaption("x");  // opened on clicks, which is not what this test looks at
  const auto press = [this](Qt::MouseButton b) {
    // Captures b by value, since the returned function runs long after this call has ended.
    return [this, b] { Mouse(QEvent::MouseButtonPress, b); };
  };
  const auto release = [this](Qt::MouseButton b) {
    return [this, b] { Mouse(QEvent::MouseButtonRelease, b); };
  };
  // Each step starts from the state the one before left, so the order matters. Without Effect98
  // only a held left button changes the colour, and the underline stays. With it, entering gives
  // red and an underline; after a release the colour is blue but the underline lasts until the
  // pointer leaves.
  const std::vector<std::pair<bool, std::vector<Step>>> scenarios = {
      {false,
       {{[&] { Enter(); }, kBlue, true},
        {press(Qt::LeftButton), kRed, true},
        {release(Qt::LeftButton), kBlue, true},
        {press(Qt::RightButton), kBlue, true},
        {[&] { Leave(); }, kBlue, true}}},
      {true,
       {{[] {}, kBlue, false},
        {[&] { Enter(); }, kRed, true},
        {press(Qt::LeftButton), kRed, true},
        {release(Qt::LeftButton), kBlue, true},  // back to rest colour while still over it
        {[&] { Leave(); }, kBlue, false}}},
  };
  for (const auto& [effect98, steps] : scenarios) {
    SCOPED_TRACE(effect98 ? "Effect98" : "plain");
    // The second scenario's first step does nothing, so its check shows that this call alone
    // removes the underline.
    label_.SetEffect98(effect98);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i].act();
      EXPECT_EQ(Colour(), steps[i].colour) << "step " << i;
      EXPECT_EQ(Underlined(), steps[i].underlined) << "step " << i;
    }
  }
}

TEST_F(UrlLabelTest, TheRestColourShowsAtOnceThePressColourAtTheNextPress) {
  // Both differ from the default blue and red, so a setter without effect can't pass unnoticed.
  const QColor green(0, 128, 0), purple(128, 0, 128);
  label_.SetURLColPre(purple);
  EXPECT_EQ(Colour(), kBlue);
  label_.SetURLColStd(green);
  EXPECT_EQ(Colour(), green);
  label_.SetCaption("x");
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(Colour(), purple);
}

TEST_F(UrlLabelTest, ACaptionIsPlainText) {
  label_.SetCaption("<b>www.example.org</b>");
  // QLabel's default, Qt::AutoText, would take this caption for rich text and hide the tags.
  EXPECT_EQ(label_.textFormat(), Qt::PlainText);
}

}  // namespace
