// The memory information window offscreen: its eight lines from a scripted sample, and a fresh
// sample only when it goes from hidden to shown.
#include "gauge/dialogs/Unit5.h"

#include <gtest/gtest.h>

#include "tests/gauge/dialogs/DialogFixture.h"

namespace {

// Initializing this constant registers the environment before main runs the tests. GoogleTest then
// owns the object and deletes it, so nothing here may.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

class ViewInfosTest : public dialog_tests::GaugeDialogTest {
 protected:
  // Qt joins the memo's lines with a newline and puts none after the last, so the expected text
  // ends without one.
  std::string Text() { return ViewInfos->Memo1->toPlainText().toStdString(); }
};

TEST_F(ViewInfosTest, ShowsTheEightLinesOfOneSampleWithWideAmounts) {
  // The fields go by position, each total before its available amount. The values need not agree
  // with each other; all differ, so a swapped pair shows up in the text.
  memory_.sample = {sizeof(MEMORYSTATUS),
                    37,
                    16777216,
                    5000000000ULL,
                    25000000000ULL,
                    7000000000ULL,
                    140737488351232ULL,
                    140737000000000ULL};
  Start();
  ViewInfos->EnsureControls();
  // The exact comparison below then also proves that Show replaces the old text instead of adding
  // to it.
  ViewInfos->Memo1->setPlainText("left over\nfrom before");
  ViewInfos->Show();
  // Only the total physical amount is divided by 1024: 16777216 bytes give 16384 Ko. The other
  // amounts stay in bytes.
  EXPECT_EQ(Text(),
            "Available Page File : 7000000000\n"
            "Available Physical   : 5000000000\n"
            "Available Virtual      : 140737000000000\n"
            "Memory Length       : " +
                std::to_string(sizeof(MEMORYSTATUS)) +
                "\n"
                "Memory Load          : 37%\n"
                "Total Page File       : 25000000000\n"
                "Total Physical         : 16384 Ko\n"
                "Total Virtual            : 140737488351232");
  EXPECT_TRUE(ViewInfos->Memo1->isReadOnly());
}

TEST_F(ViewInfosTest, TakesAFreshSampleOnlyWhenShownAfresh) {
  memory_.sample.dwMemoryLoad = 37;
  Start();
  ViewInfos->Show();
  memory_.sample.dwMemoryLoad = 80;
  // Counted after the first Show, so that whatever was read up to then does not matter.
  const int reads = memory_.reads;
  ViewInfos->Show();  // already shown: only to the front
  // The menu command keeps to the same rule as Show: with the window visible it reads nothing.
  Gauge().Infos1Click(nullptr);
  EXPECT_EQ(memory_.reads, reads);
  EXPECT_NE(Text().find("Memory Load          : 37%\n"), std::string::npos);
  ViewInfos->Button1->click();
  EXPECT_FALSE(ViewInfos->isVisible());
  Gauge().Infos1Click(nullptr);
  EXPECT_NE(Text().find("Memory Load          : 80%\n"), std::string::npos);
  // Still eight lines after the second fill, so the new sample replaced the old one.
  EXPECT_EQ(ViewInfos->Memo1->blockCount(), 8);
}

}  // namespace
