/*
 * Turns a link into an encoded URL and hands it to the launcher in force, with the outcome as a
 * ShellExecute code. Execute checks the verb, lets LinkUrl accept or refuse the target, and opens
 * only what comes back non-empty. The launcher is a plain global without a lock, so SetLauncher
 * must not run alongside a call on another thread.
 */
#include "platform/shellexec/ShellExecute.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdint>

namespace shellexec {
namespace {

// prefix must be in lower case, since only the characters of s are lowered.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char p, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == p;
         });
}

class DesktopLauncher : public Launcher {
 public:
  // One argument, no shell: nothing in the URL is ever read as a command or an option.
  bool Open(const std::string& url) override {
    return QProcess::startDetached("xdg-open", {QString::fromStdString(url)});
  }
};

// Not owned: a launcher put here must outlive its use.
Launcher* current_launcher = nullptr;

Launcher& CurrentLauncher() {
  static DesktopLauncher desktop;
  return current_launcher ? *current_launcher : desktop;
}

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code)); }

}  // namespace

std::string LinkUrl(const std::string& file) {
  if (std::any_of(file.begin(), file.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return "";
  std::string target = file;
  if (StartsWithNoCase(target, "www.")) target = "http://" + target;
  if (StartsWithNoCase(target, "ftp.")) target = "ftp://" + target;

  bool web = false;
  for (const char* scheme : {"http:", "https:", "ftp:"})
    web = web || StartsWithNoCase(target, scheme);
  if (!web && !StartsWithNoCase(target, "mailto:")) return "";
  if (web) {
    const std::size_t end = std::min(target.find_first_of("?#"), target.size());
    std::replace(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
  }
  const QUrl url(QString::fromStdString(target), QUrl::TolerantMode);
  if (!url.isValid()) return "";
  if (web ? url.host().isEmpty() : url.path().isEmpty()) return "";
  return url.toString(QUrl::FullyEncoded).toStdString();
}

Launcher* SetLauncher(Launcher* launcher) {
  // Never null: with nothing set it is the desktop launcher, so passing the result back restores
  // the earlier state.
  Launcher* previous = &CurrentLauncher();
  current_launcher = launcher;
  return previous;
}

namespace {

HINSTANCE Execute(LPCSTR verb, LPCSTR file) {
  if (!file) return Result(SE_ERR_FNF);
  // The length test turns away "opens", which the prefix test alone would accept; "OPEN" passes.
  if (verb && !(std::string(verb).size() == 4 && StartsWithNoCase(verb, "open")))
    return Result(SE_ERR_NOASSOC);
  const std::string url = LinkUrl(file);
  if (url.empty()) return Result(SE_ERR_NOASSOC);
  return Result(CurrentLauncher().Open(url) ? 42 : SE_ERR_NOASSOC);
}

}  // namespace

}  // namespace shellexec

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
  return shellexec::Execute(verb, file);
}
