// Drives the running_copy helper program (RunningCopy.cpp) from a test.
#pragma once

#include <QProcess>
#include <string>

#include "tests/support/QtTestEnv.h"

namespace testing_support {

class RunningCopy {
 public:
  // Starts "running_copy mode argument" and waits for its first line.
  RunningCopy(const char* mode, const std::string& argument) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(RUNNING_COPY, {mode, QString::fromStdString(argument)});
    first_line_ = NextLine();
  }
  ~RunningCopy() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) Kill();
  }

  const std::string& FirstLine() const { return first_line_; }

  // The next line it prints, without its line end; "" when none comes in time.
  std::string NextLine(int timeout_ms = 10000) {
    WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
              timeout_ms);
    return process_.readLine().trimmed().toStdString();
  }

  // Ends it as a crash would: nothing of its own runs.
  void Kill() {
    process_.kill();
    process_.waitForFinished(10000);
  }

 private:
  QProcess process_;
  std::string first_line_;
};

}  // namespace testing_support
