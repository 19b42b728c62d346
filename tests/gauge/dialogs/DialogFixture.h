// The gauge's dialogs under test: the program started offscreen (GaugeProgramTest) with a memory
// status that counts its reads and a notification area that keeps the icon's tooltip.
#pragma once

#include <QApplication>
#include <string>

#include "platform/notify/ShellNotify.h"
#include "platform/system/MemoryStatus.h"
#include "tests/gauge/GaugeProgram.h"
#include "tests/support/QtTestEnv.h"

namespace dialog_tests {

using gauge_tests::Store;
using gauge_tests::Stored;

class ScriptedMemory : public sys::MemorySource {
 public:
  void Read(MEMORYSTATUS* status) override {
    *status = sample;
    ++reads;
  }
  MEMORYSTATUS sample{sizeof(MEMORYSTATUS), 37, 134217728, 0, 0, 0, 0, 0};
  int reads = 0;
};

class RecordingArea : public notify::NotificationArea {
 public:
  BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) override {
    shown = message != NIM_DELETE;
    if (shown) tip = data.szTip;
    return TRUE;
  }
  bool Available() const override { return true; }
  bool shown = false;
  std::string tip;
};

using GaugeDialogTest = gauge_tests::GaugeProgramTest<ScriptedMemory, RecordingArea>;

}  // namespace dialog_tests
