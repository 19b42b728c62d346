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
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace dialog_tests {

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

  void Start() { CreateRamtideForms(); }
  TMainForm& Gauge() { return *MainForm; }

  static void Store(const std::string& key, const std::string& name, int value) {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.OpenKey(key, true);
    reg.WriteInteger(name, value);
  }
  static void StoreString(const std::string& key, const std::string& name,
                          const std::string& value) {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.OpenKey(key, true);
    reg.WriteString(name, value);
  }
  static void Setting(const std::string& name, int value) {
    Store(gauge::kSettingsKey, name, value);
  }
  // The stored value as text, "" when absent.
  static std::string Stored(const std::string& key, const std::string& name) {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return "";
    if (reg.GetDataType(name) == vcl::rdInteger) return std::to_string(reg.ReadInteger(name));
    return reg.ReadString(name);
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
