/*
 * Holds the process's one answerer and implements the three that the header declares. A question
 * reaches the installed answerer through CurrentUi or SharedCurrentUi; an OutcomeWatch in that
 * place hands it to its inner answerer and looks at what comes back. The mutex covers only the
 * exchange of the pointer, so answerers are called without it.
 */
#include "platform/shell/FileOperationUi.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/text/OutputText.h"

namespace shell {
namespace {

std::mutex ui_mutex;

// Callers hold ui_mutex. The static is made at the first call, so there is an answerer before any
// SetUi.
std::shared_ptr<FileOperationUi>& Installed() {
  static std::shared_ptr<FileOperationUi> ui = std::make_shared<ConsoleUi>();
  return ui;
}

void WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

// The reference does not keep the answerer alive once SetUi has replaced it; SharedCurrentUi does.
FileOperationUi& CurrentUi() {
  std::lock_guard lock(ui_mutex);
  return *Installed();
}

std::shared_ptr<FileOperationUi> SharedCurrentUi() {
  std::lock_guard lock(ui_mutex);
  return Installed();
}

std::shared_ptr<FileOperationUi> SetUi(std::shared_ptr<FileOperationUi> ui) {
  if (!ui) ui = std::make_shared<ConsoleUi>();
  std::lock_guard lock(ui_mutex);
  // After the swap ui holds the previous answerer, which is thus handed to the caller and not
  // destroyed under the lock.
  std::swap(Installed(), ui);
  return ui;
}

Answer ConsoleUi::ConfirmReplace(const std::string& source, const std::string& existing) {
  WriteLine("Not replaced: \"" + text::Printable(existing) + "\" already exists (\"" +
            text::Printable(source) + "\" stays).");
  return Answer::No;
}

Answer ConsoleUi::ConfirmMakeDir(const std::string& folder) {
  WriteLine("Not created: the folder \"" + text::Printable(folder) + "\" does not exist.");
  return Answer::No;
}

void ConsoleUi::ReportError(const std::string& source, const std::string& target,
                            const std::string& message) {
  std::string line = "\"" + text::Printable(source) + "\"";
  if (!target.empty()) line += " -> \"" + text::Printable(target) + "\"";
  WriteLine(line + ": " + text::Printable(message));
}

Answer OutcomeWatch::Noted(Answer answer) {
  // Yes and YesToAll leave the flag alone; once false, it stays false for this object's life.
  if (answer == Answer::No || answer == Answer::Cancel) all_done_ = false;
  return answer;
}

Answer OutcomeWatch::ConfirmReplace(const std::string& source, const std::string& existing) {
  return Noted(inner_->ConfirmReplace(source, existing));
}

Answer OutcomeWatch::ConfirmMakeDir(const std::string& folder) {
  return Noted(inner_->ConfirmMakeDir(folder));
}

void OutcomeWatch::ReportError(const std::string& source, const std::string& target,
                               const std::string& message) {
  all_done_ = false;
  inner_->ReportError(source, target, message);
}

void OutcomeWatch::Warn(const std::string& source, const std::string& target,
                        const std::string& message) {
  // Leaves all_done_ as it is: the default Warn of the inner answerer calls its own ReportError,
  // not the one above.
  inner_->Warn(source, target, message);
}

bool OutcomeWatch::Step(std::size_t done, const std::string& current) {
  const bool go_on = inner_->Step(done, current);
  if (!go_on) all_done_ = false;
  return go_on;
}

Answer ScriptedUi::ConfirmReplace(const std::string& source, const std::string& existing) {
  replace_questions.push_back(existing);
  if (replace_answers.empty()) return Answer::No;
  const Answer answer = replace_answers.front();
  replace_answers.pop_front();
  return answer;
}

Answer ScriptedUi::ConfirmMakeDir(const std::string& folder) {
  make_dir_questions.push_back(folder);
  if (make_dir_answers.empty()) return Answer::Yes;
  const Answer answer = make_dir_answers.front();
  make_dir_answers.pop_front();
  return answer;
}

void ScriptedUi::ReportError(const std::string& source, const std::string& target,
                             const std::string& message) {
  errors.push_back({source, target, message});
}

bool ScriptedUi::Step(std::size_t done, const std::string& current) {
  ++steps;
  // The count includes this call: with cancel_after_steps = 3, the first two calls return true and
  // the third false; 0 and 1 both cancel at the first.
  return steps < cancel_after_steps;
}

}  // namespace shell
