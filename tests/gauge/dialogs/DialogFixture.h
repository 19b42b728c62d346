// The gauge started offscreen with its five forms, a scripted memory status, a recording
// notification area and recorded message boxes, for the tests of its dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "gauge/window/GaugeRules.h"
#include "gauge/window/unit1.h"
#include "platform/notify/ShellNotify.h"
#include "platform/system/MemoryStatus.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"
#include "tests/gauge/GaugeRegistry.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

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

class GaugeDialogTest : public ::testing::Test {
 protected:
  GaugeDialogTest() {
    previous_memory_ = sys::SetMemorySource(&memory_);
    previous_area_ = notify::SetNotificationArea(&area_);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Ramtide");
    vcl::UseErrorBox();
  }
  ~GaugeDialogTest() override {
    DestroyRamtideForms();
    notify::SetNotificationArea(previous_area_);
    sys::SetMemorySource(previous_memory_);
  }

  // The tests drive the ticks by hand: the timer's own thread would sample the scripted memory
  // beside them.
  void Start() {
    CreateRamtideForms();
    if (MainForm && MainForm->Timer1) MainForm->Timer1->SetEnabled(false);
  }
  TMainForm& Gauge() { return *MainForm; }

  static void Setting(const std::string& name, int value) {
    Store(gauge::kSettingsKey, name, value);
  }
  static std::string Setting(const std::string& name) { return Stored(gauge::kSettingsKey, name); }

  testing_support::ScopedUserHome home_;
  ScriptedMemory memory_;
  RecordingArea area_;
  std::vector<std::string> boxes_;
  vcl::ScopedMessageRecorder recorder_{[this](const std::string& text) { boxes_.push_back(text); }};
  sys::MemorySource* previous_memory_;
  notify::NotificationArea* previous_area_;
};

}  // namespace dialog_tests
