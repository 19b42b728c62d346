// The shell file operation's dialogs for a program with a display: the replace and make-folder
// questions as message boxes, a progress dialog for a batch that takes a while, and the failures
// of a batch in one message box at its end.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/FileOperationUi.h"

class QProgressDialog;

namespace shell {

class QtFileOperationUi : public FileOperationUi {
 public:
  // The progress dialog appears once a batch has run show_after_ms, and is updated at most every
  // update_every_ms (a batch of 100,000 pairs must not spend its time drawing).
  explicit QtFileOperationUi(int show_after_ms = 1000, int update_every_ms = 100);
  ~QtFileOperationUi() override;

  Answer ConfirmReplace(const std::string& source, const std::string& existing) override;
  Answer ConfirmMakeDir(const std::string& folder) override;
  void ReportError(const std::string& source, const std::string& target,
                   const std::string& message) override;
  void Begin(std::size_t total) override;
  bool Step(std::size_t done, const std::string& current) override;
  void End() override;
  void EndBatch() override;

 private:
  struct Failure {
    std::string source, target, message;
  };

  void ShowProgress(std::size_t done, const std::string& current);
  void CloseProgress();

  const int show_after_ms_;
  const int update_every_ms_;
  QElapsedTimer clock_;
  qint64 last_update_ = 0;
  std::size_t total_ = 0;
  bool cancelled_ = false;
  QPointer<QProgressDialog> progress_;
  std::mutex failures_mutex_;
  std::vector<Failure> failures_;
};

// Makes the Qt dialogs the file operation's answerer when the program has a display: with a
// QApplication on a real platform (not "offscreen" or "minimal"). Returns whether it did.
bool InstallQtUi();

}  // namespace shell
