// Stands in for the desktop's link handler while it lives: ShellExecuteA hands it the links it
// would open, and nothing is opened.
#pragma once

#include <string>
#include <vector>

#include "platform/shellexec/ShellExecute.h"

namespace testing_support {

class RecordingLauncher : public shellexec::Launcher {
 public:
  RecordingLauncher() : previous_(shellexec::SetLauncher(this)) {}
  ~RecordingLauncher() override { shellexec::SetLauncher(previous_); }
  RecordingLauncher(const RecordingLauncher&) = delete;
  RecordingLauncher& operator=(const RecordingLauncher&) = delete;

  bool Open(const std::string& url) override {
    urls.push_back(url);
    return succeed;
  }

  std::vector<std::string> urls;
  bool succeed = true;  // whether the handler "starts"

 private:
  shellexec::Launcher* previous_;
};

}  // namespace testing_support
