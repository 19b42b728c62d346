// The Setup dialog offscreen: what showing loads, what OK stores and applies, the enabling and
// wording rules, the start-up entry with its autostart file, and the error boxes.
#include "gauge/dialogs/Unit2.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstdlib>
#include <filesystem>

#include "platform/xdg/DesktopEntry.h"
#include "platform/xdg/Xdg.h"
#include "tests/gauge/dialogs/DialogFixture.h"

namespace {

// Registered before main runs and owned by googletest from then on.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using dialog_tests::GaugeDialogTest;
using gauge_tests::Store;
using gauge_tests::Stored;
namespace fs = std::filesystem;

class ConfigFormTest : public GaugeDialogTest {
 protected:
  // Every access goes through EnsureControls, so a test can use the controls before the dialog has
  // been shown, as the processor clock test does.
  TConfigForm& Dialog() {
    ConfigForm->EnsureControls();
    return *ConfigForm;
  }
  // Presses the real button, so that storing, applying and closing run as they do for a user.
  void Ok() { Dialog().Button1->click(); }
  // The autostart entries the registry keeps for the Run key.
  static std::vector<fs::path> AutostartFiles() {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(xdg::ConfigHome()) / "autostart";
    // Iterating over a folder that does not exist would throw. A missing folder simply means that
    // there are no entries.
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
  }
};

// The period is limited to 10 to 10000 for display only: a stored 5 shows as 10 and 20000 as
// 10000, while the stored values stay as they were.
TEST_F(ConfigFormTest, ShowingLimitsTheStoredPeriodWithoutChangingIt) {
  const struct {
    int stored;
    std::string shown;
  } cases[] = {{5, "10"}, {20000, "10000"}, {10, "10"}, {750, "750"}, {-3, "10"}};
  Start();
  for (const auto& c : cases) {
    Setting("Tim", c.stored);
    Dialog().Show();
    EXPECT_EQ(Dialog().Edit1->Text(), c.shown) << c.stored;
    EXPECT_EQ(Setting("Tim"), std::to_string(c.stored));
    // Closing matters here, because showing a dialog that is already visible loads nothing and the
    // next case would see the old text.
    Dialog().Button2->click();
  }
}

TEST_F(ConfigFormTest, AnEmptyKeyLeavesTheDesignDefaultsButTheTrackBarFollowsTheTimer) {
  Start();
  // Set on the timer and not in the store, so the 5 expected of the track bar can only have come
  // from the timer. The other expectations are the design's own values.
  Gauge().Timer1->SetThreadPriority(vcl::tpHighest);
  Dialog().Show();
  EXPECT_EQ(Dialog().Edit1->Text(), "500");
  EXPECT_EQ(Dialog().TrackBar1->value(), 5);
  EXPECT_TRUE(Dialog().RadioButton3->isChecked());
  EXPECT_TRUE(Dialog().c1->isChecked());
  EXPECT_FALSE(Dialog().c1->isEnabled());
  EXPECT_FALSE(Dialog().CheckBox2->isChecked());
  EXPECT_EQ(Dialog().c2->text(), "Show memory used");
  EXPECT_TRUE(boxes_.empty());

  // A second show only raises the dialog: the user's edit stays.
  Dialog().Edit1->SetText("1234");
  Setting("Tim", 800);
  Dialog().Show();
  EXPECT_EQ(Dialog().Edit1->Text(), "1234");
}

// The store gets the number as typed and the timer gets it limited to 10 to 10000: 70000 is stored
// as 70000 but runs at 10000. The text may be hexadecimal with a $, so "$1F4" is 500, and a
// leading blank is accepted.
TEST_F(ConfigFormTest, OkStoresThePeriodAsTypedAndGivesTheTimerItWithinItsLimits) {
  const struct {
    std::string typed;
    int stored, interval;
  } cases[] = {
      {"0", 0, 10},       {"5", 5, 10},    {"70000", 70000, 10000}, {"20000", 20000, 10000},
      {"$1F4", 500, 500}, {" 42", 42, 42}, {"-7", -7, 10},          {"9999", 9999, 9999}};
  Start();
  for (const auto& c : cases) {
    Dialog().Show();
    Dialog().Edit1->SetText(c.typed);
    Ok();
    EXPECT_EQ(Setting("Tim"), std::to_string(c.stored)) << c.typed;
    EXPECT_EQ(Gauge().Timer1->Interval(), c.interval) << c.typed;
    EXPECT_FALSE(Dialog().isVisible());
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ConfigFormTest, APeriodThatIsNoNumberStoresAndAppliesNothing) {
  Start();
  // "0x10" is refused although "$1F4" is accepted: only the $ form counts as hexadecimal here.
  for (const std::string typed : {"abc", "", "12a", "0x10"}) {
    boxes_.clear();
    Dialog().Show();
    // A second change, which would show up as a stored Hint and a set HintFlag if OK wrote
    // anything before it had converted the period. The dialog also has to stay open with the typed
    // text in place.
    Dialog().CheckBox1->SetChecked(true);
    Dialog().Edit1->SetText(typed);
    Ok();
    ASSERT_EQ(boxes_.size(), 1u) << typed;
    EXPECT_EQ(boxes_[0], "'" + typed + "' n'est pas une valeur entière correcte");
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_EQ(Dialog().Edit1->Text(), typed);
    EXPECT_EQ(Setting("Tim"), "");
    EXPECT_EQ(Setting("Hint"), "");
    EXPECT_FALSE(Gauge().HintFlag);
    EXPECT_EQ(Gauge().Timer1->Interval(), 500);
    Dialog().Button2->click();
  }
}

// The settings start with the tray hint on and the first hint mode, which gives the tip "37%
// used". OK then has to replace both the stored values and the running gauge's state, with no
// restart in between.
TEST_F(ConfigFormTest, OkStoresEverySettingAndAppliesItAtOnce) {
  Setting("Hint", 1);
  Setting("Show", 1);
  Start();
  EXPECT_EQ(area_.tip, "37% used");
  Dialog().Show();
  Dialog().TrackBar1->setValue(6);
  Dialog().CheckBox4->SetChecked(true);
  Dialog().CheckBox1->SetChecked(false);
  Dialog().c3->SetChecked(true);
  Dialog().CheckBox3->SetChecked(true);
  Dialog().RadioButton1->SetChecked(true);
  Ok();
  EXPECT_EQ(Setting("BarHint"), "1");
  EXPECT_EQ(Setting("Hint"), "0");
  EXPECT_EQ(Setting("Priority"), "6");
  EXPECT_EQ(Setting("Show"), "3");
  EXPECT_EQ(Setting("Showbar"), "1");
  EXPECT_EQ(Setting("Free"), "1");
  // Track bar position 6 is the time-critical priority, one above the 5 that stands for tpHighest.
  EXPECT_EQ(Gauge().Timer1->ThreadPriority(), vcl::tpTimeCritical);
  EXPECT_EQ(Gauge().HintMode, 3);
  EXPECT_TRUE(Gauge().FreeFlag);
  EXPECT_TRUE(Gauge().BarHintFlag);
  EXPECT_EQ(area_.tip, "");  // the tray hint is off: its text goes at once
  // The refresh ran with the new view: 63 % free in the bar's tooltip.
  EXPECT_EQ(Gauge().toolTip().toStdString(), "82576 Ko free - 63%");
}

TEST_F(ConfigFormTest, DisplayModesShowTheBarAndTheTrayIcon) {
  const struct {
    // A pointer to member, so the table names a button without needing the dialog. It is applied
    // to the dialog in each round.
    vcl::TRadioButton* TConfigForm::*button;
    bool bar, tray;
    int stored;
  } cases[] = {{&TConfigForm::RadioButton2, false, true, 2},
               {&TConfigForm::RadioButton1, true, false, 1},
               {&TConfigForm::RadioButton3, true, true, 3},
               {&TConfigForm::RadioButton2, false, true, 2}};
  Start();
  for (const auto& c : cases) {
    Dialog().Show();
    (Dialog().*c.button)->SetChecked(true);
    Ok();
    EXPECT_EQ(Gauge().isVisible(), c.bar) << c.stored;
    EXPECT_EQ(area_.shown, c.tray) << c.stored;
    EXPECT_EQ(Setting("Showbar"), std::to_string(c.stored));
  }
}

// The three hint modes are enabled while at least one of the two hint boxes is checked. The last
// case unchecks both, so the selection made after the loop falls on a disabled button.
TEST_F(ConfigFormTest, HintModesFollowTheHintBoxesAndC2FollowsTheFreeView) {
  Start();
  Dialog().Show();
  const struct {
    bool tray, bar, enabled;
  } cases[] = {{true, false, true}, {false, true, true}, {true, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    Dialog().CheckBox1->SetChecked(c.tray);
    Dialog().CheckBox4->SetChecked(c.bar);
    for (auto* mode : {Dialog().c1, Dialog().c2, Dialog().c3})
      EXPECT_EQ(mode->isEnabled(), c.enabled) << c.tray << c.bar;
  }
  // Disabled, the selection is stored all the same.
  Dialog().c2->SetChecked(true);
  Dialog().CheckBox3->SetChecked(true);
  EXPECT_EQ(Dialog().c2->text(), "Show free memory");
  // The caption of c2 names the current view, while the tooltip of CheckBox3 offers the opposite
  // one.
  EXPECT_EQ(Dialog().CheckBox3->toolTip(), "Show occupied memory instead of free memory");
  Ok();
  EXPECT_EQ(Setting("Show"), "2");

  // Cancelled edits stay until a loaded value replaces them.
  Dialog().Show();
  Dialog().CheckBox3->SetChecked(false);
  Dialog().Button2->click();
  EXPECT_EQ(Setting("Free"), "1");
  Dialog().Show();
  EXPECT_EQ(Dialog().c2->text(), "Show free memory");
  Dialog().Button2->click();
  // Written while the dialog is closed, so the next show loads it.
  Setting("Free", 0);
  Dialog().Show();
  EXPECT_EQ(Dialog().c2->text(), "Show memory used");
  EXPECT_EQ(Dialog().CheckBox3->toolTip(), "Show free memory instead of occupied memory");

  // Loading runs the same rules.
  Dialog().Button2->click();
  Setting("BarHint", 1);
  Dialog().Show();
  // Both hint boxes were off. Loading BarHint as 1 checks the bar's box, and that alone enables
  // the modes.
  EXPECT_TRUE(Dialog().c1->isEnabled());
}

// The typed number is first brought within 10 to 10000, then stepped by 100, then limited again.
// So "5" becomes 10 and then 110, not 105, and "70000" stepped down gives 9900. "9950" would reach
// 10050 and stops at 10000.
TEST_F(ConfigFormTest, TheArrowsStepByAHundredWithinTheLimitsFromTheTypedNumber) {
  Start();
  const struct {
    std::string typed;
    int steps;
    std::string after;
  } cases[] = {{"500", 1, "600"}, {"500", -1, "400"}, {"9950", 1, "10000"},  {"10000", 1, "10000"},
               {"50", -1, "10"},  {"5", 1, "110"},    {"70000", -1, "9900"}, {"abc", 1, "10000"}};
  Dialog().Show();
  for (const auto& c : cases) {
    Dialog().Edit1->SetText(c.typed);
    Dialog().UpDown1->Step(c.steps);
    EXPECT_EQ(Dialog().Edit1->Text(), c.after) << c.typed << " " << c.steps;
  }
}

// The start-up entry goes through the Run key, which the registry mirrors to the autostart
// folder; the Exec line names this program, quoted when its path holds a blank.
TEST_F(ConfigFormTest, LaunchWithWindowsWritesTheRunEntryAndItsAutostartFile) {
  Start();
  Dialog().Show();
  Dialog().CheckBox2->SetChecked(false);
  Ok();  // an absent entry is no error
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(AutostartFiles().empty());

  Store(gauge::kRunKey, gauge::kStartupValue, "/old/place/Ramtide");
  Dialog().Show();
  // The box is checked because there is a value, even though its path is not this program's. OK
  // then replaces the old path with the current one.
  EXPECT_TRUE(Dialog().CheckBox2->isChecked());
  Ok();
  const std::string program = vcl::Application->ExeName();
  EXPECT_EQ(Stored(gauge::kRunKey, gauge::kStartupValue), program);
  const auto files = AutostartFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string entry = testing_support::ReadFile(files[0].string());
  // The path is first quoted as an Exec argument and then escaped as a desktop entry value. The
  // line breaks on both sides make sure that the whole line is compared.
  EXPECT_NE(entry.find("\nExec=" + xdg::DesktopEntryValue(xdg::ExecArgument(program)) + "\n"),
            std::string::npos)
      << entry;
  // Spells the quoted line out without the helpers used above. The test below reaches this branch
  // by running from a folder with a blank.
  if (program.find(' ') != std::string::npos) {
    EXPECT_NE(entry.find("\nExec=\"" + program + "\"\n"), std::string::npos) << entry;
  }

  Dialog().Show();
  Dialog().CheckBox2->SetChecked(false);
  Ok();
  EXPECT_EQ(Stored(gauge::kRunKey, gauge::kStartupValue), "");
  EXPECT_TRUE(AutostartFiles().empty());
}

// The same from a copy of this test program in a folder whose name holds a blank.
TEST_F(ConfigFormTest, LaunchWithWindowsQuotesAProgramPathWithABlank) {
  if (std::getenv("GAUGE_DIALOG_TESTS_CHILD")) GTEST_SKIP() << "the child runs the test above";
  testing_support::TempDir dir;
  const fs::path folder = dir.path() / "Ram tide";
  fs::create_directories(folder);
  const fs::path copy = folder / "config_form_tests";
  fs::copy_file(vcl::Application->ExeName(), copy);
  // The child inherits the variable, which keeps this test from starting further copies. It is
  // removed after the run, so later tests in this process do not see it.
  setenv("GAUGE_DIALOG_TESTS_CHILD", "1", 1);
  const auto result = testing_support::RunProgram(
      copy.string(),
      {"--gtest_filter=ConfigFormTest.LaunchWithWindowsWritesTheRunEntryAndItsAutostartFile"});
  unsetenv("GAUGE_DIALOG_TESTS_CHILD");
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // The exit code alone would not do: a run in which the filter matches no test, or the test is
  // skipped, also ends with 0.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

// What a session starter runs for an entry's Exec line: the string value's escapes read back,
// %% as %, then the words as a POSIX shell splits and unquotes them, which is what the desktop
// entry's quoting rules follow. Another field code yields nothing: it would be replaced at launch.
std::vector<std::string> ExecWords(const std::string& entry) {
  const std::size_t at = entry.find("\nExec=");
  if (at == std::string::npos) return {};
  // 6 is the length of "\nExec=", so the value starts right after the equals sign.
  const std::size_t from = at + 6;
  std::string line = xdg::ReadDesktopEntryValue(entry.substr(from, entry.find('\n', from) - from));
  std::string command;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      command += line[i];
    } else if (i + 1 < line.size() && line[++i] == '%') {
      command += '%';
    } else {
      return {};
    }
  }
  // printf repeats its format for each argument, so every word comes back with a zero byte after
  // it and blanks inside a word survive. An unquoted $HOME or backtick would be expanded by the
  // shell and so show up as a different word.
  const auto result = testing_support::RunProgram("/bin/sh", {"-c", "printf '%s\\0' " + command});
  std::vector<std::string> words;
  for (std::size_t start = 0, end; (end = result.out.find('\0', start)) != std::string::npos;
       start = end + 1)
    words.push_back(result.out.substr(start, end - start));
  return words;
}

// A Run value written by hand, the path quoted the Windows way or not: the dialog shows it as
// checked, and the autostart entry runs exactly that program.
TEST_F(ConfigFormTest, AHandWrittenRunValueWithAnAwkwardPathIsCheckedAndStartsThatProgram) {
  testing_support::TempDir dir;
  struct Case {
    std::string folder;
    bool quoted;
  };
  const Case cases[] = {
      {"Ram \"tide\" 100%", false},
      {"Ram tide %u 50% $HOME `x`", true},
      {" lead\\back'q", false},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path program = dir.path() / c.folder / "Ramtide";
    fs::create_directories(program.parent_path());
    // An empty file is enough, because the program is never started: ExecWords only has the shell
    // print the words.
    testing_support::WriteFile(program.string(), "");
    Store(gauge::kRunKey, gauge::kStartupValue,
          c.quoted ? "\"" + program.string() + "\"" : program.string());
    Dialog().Show();
    EXPECT_TRUE(Dialog().CheckBox2->isChecked());
    // Cancelled, so the autostart file checked below comes from the stored value and was not
    // rewritten by OK.
    Dialog().Button2->click();
    const auto files = AutostartFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string entry = testing_support::ReadFile(files[0].string());
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
    EXPECT_EQ(ExecWords(entry), std::vector<std::string>{program.string()}) << entry;
  }
}

// The values are read in a fixed order: the period, then Hint, then Free. The text in Hint stops
// the loading with a single box, so the period already shows 2000, while the stored Free of 1
// never reaches its check box.
TEST_F(ConfigFormTest, AStoredValueOfTheWrongTypeStopsLoadingThere) {
  Setting("Tim", 2000);
  Store(gauge::kSettingsKey, "Hint", "yes");
  Setting("Free", 1);
  Start();
  // Only the boxes raised by showing the dialog are to be counted, not any that came up during the
  // start.
  boxes_.clear();
  Dialog().Show();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Type de données incorrect pour 'Hint'");
  EXPECT_EQ(Dialog().Edit1->Text(), "2000");
  EXPECT_FALSE(Dialog().CheckBox3->isChecked());
}

TEST_F(ConfigFormTest, TheChipReportsTheProcessorClock) {
  Start();
  // The handler is called directly, with the dialog never shown. The clock differs between
  // machines, so only the wording and the presence of digits are checked.
  Dialog().Image1DblClick(Dialog().Image1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(QRegularExpression("^Your computer is at \\d+ Mhz$")
                  .match(QString::fromStdString(boxes_[0]))
                  .hasMatch())
      << boxes_[0];
}

}  // namespace
