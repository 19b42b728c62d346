// The gauge started offscreen with its five forms, a scripted memory status and notification area
// (the test's own doubles), and its message boxes recorded: the ground of the gauge window's tests
// and of its dialogs' tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gauge/window/GaugeRules.h"
#include "gauge/window/unit1.h"
#include "platform/notify/ShellNotify.h"
#include "platform/system/MemoryStatus.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"
#include "tests/gauge/GaugeRegistry.h"
#include "tests/support/TestSupport.h"

namespace gauge_tests {

template <class Memory, class Area>
class GaugeProgramTest : public ::testing::Test {
 protected:
  GaugeProgramTest() {
    previous_memory_ = sys::SetMemorySource(&memory_);
    previous_area_ = notify::SetNotificationArea(&area_);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Ramtide");
    vcl::UseErrorBox();
  }
  ~GaugeProgramTest() override {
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
  Memory memory_;
  Area area_;
  std::vector<std::string> boxes_;
  vcl::ScopedMessageRecorder recorder_{[this](const std::string& text) { boxes_.push_back(text); }};
  sys::MemorySource* previous_memory_;
  notify::NotificationArea* previous_area_;
};

}  // namespace gauge_tests
