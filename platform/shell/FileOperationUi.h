// Everything the shell file operation asks or tells the user goes through this interface: Qt
// dialogs in a program with a display, a scripted answerer in tests, and, in a run without a
// display, an answerer that reports on stderr and never replaces a file.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace shell {

enum class Answer { Yes, YesToAll, No, Cancel };

class FileOperationUi {
 public:
  virtual ~FileOperationUi() = default;

  // existing is the file that moving source to target would replace.
  virtual Answer ConfirmReplace(const std::string& source, const std::string& existing) = 0;
  // Asked before a missing target folder is created, unless the caller said not to ask.
  virtual Answer ConfirmMakeDir(const std::string& folder) = 0;
  // One pair failed (the batch goes on with the next pair), or was done with something left over
  // that the user should know of (a source that could not be removed after its copy).
  virtual void ReportError(const std::string& source, const std::string& target,
                           const std::string& message) = 0;
  // Something to know of about a pair that was done all the same (a source that could not be
  // removed after its copy). Shown as an error unless an answerer tells the two apart.
  virtual void Warn(const std::string& source, const std::string& target,
                    const std::string& message) {
    ReportError(source, target, message);
  }
  // Progress of a batch that shows progress: Begin once, Step after each pair (false = the user
  // cancelled), End once. A short batch need not show anything.
  virtual void Begin(std::size_t total) {}
  virtual bool Step(std::size_t done, const std::string& current) { return true; }
  virtual void End() {}
  // Once when a batch is over, after End when progress was shown and also when it was not: an
  // answerer that collects errors shows them here.
  virtual void EndBatch() {}
};

// The answerer of this process. Until a program installs its own, the one without a display.
FileOperationUi& CurrentUi();
// Installs ui (nullptr restores the one without a display) and returns the previous one.
std::shared_ptr<FileOperationUi> SetUi(std::shared_ptr<FileOperationUi> ui);
// The same answerer, kept alive by the caller: a batch holds it to its end even if another one is
// installed meanwhile.
std::shared_ptr<FileOperationUi> SharedCurrentUi();

// Answers no question with a replace and writes each error on stderr.
class ConsoleUi : public FileOperationUi {
 public:
  Answer ConfirmReplace(const std::string& source, const std::string& existing) override;
  Answer ConfirmMakeDir(const std::string& folder) override;
  void ReportError(const std::string& source, const std::string& target,
                   const std::string& message) override;
};

// Passes everything on to another answerer and notes whether all that it saw was done: no pair
// failed, no replace or folder was declined, nothing was cancelled. A caller that must say whether
// its whole command succeeded installs one around its batches.
class OutcomeWatch : public FileOperationUi {
 public:
  explicit OutcomeWatch(std::shared_ptr<FileOperationUi> inner) : inner_(std::move(inner)) {}
  bool all_done() const { return all_done_; }

  Answer ConfirmReplace(const std::string& source, const std::string& existing) override;
  Answer ConfirmMakeDir(const std::string& folder) override;
  void ReportError(const std::string& source, const std::string& target,
                   const std::string& message) override;
  void Warn(const std::string& source, const std::string& target,
            const std::string& message) override;
  void Begin(std::size_t total) override { inner_->Begin(total); }
  bool Step(std::size_t done, const std::string& current) override;
  void End() override { inner_->End(); }
  void EndBatch() override { inner_->EndBatch(); }

 private:
  Answer Noted(Answer answer);

  std::shared_ptr<FileOperationUi> inner_;
  bool all_done_ = true;
};

// For tests: answers from a script and records what it was asked and told.
class ScriptedUi : public FileOperationUi {
 public:
  struct Error {
    std::string source, target, message;
  };
  std::deque<Answer> replace_answers;          // when empty: No
  std::deque<Answer> make_dir_answers;         // when empty: Yes
  std::vector<std::string> replace_questions;  // the existing file of each question
  std::vector<std::string> make_dir_questions;
  std::vector<Error> errors;
  // Step answers false (the user cancelled) from the call that makes steps reach this number on.
  std::size_t cancel_after_steps = static_cast<std::size_t>(-1);
  std::size_t steps = 0;

  Answer ConfirmReplace(const std::string& source, const std::string& existing) override;
  Answer ConfirmMakeDir(const std::string& folder) override;
  void ReportError(const std::string& source, const std::string& target,
                   const std::string& message) override;
  bool Step(std::size_t done, const std::string& current) override;
};

}  // namespace shell
