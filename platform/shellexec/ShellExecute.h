// ShellExecuteA for links: web, ftp and mail targets open in the desktop's default handler.
#pragma once

#include <string>

#include "platform/win/WinDef.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

// Opens file, a link, with the desktop's default handler. A link is an http:, https:, ftp: or
// mailto: address, or one that begins with "www." or "ftp." (taken as http:// and ftp://);
// backslashes before the query of a web or ftp address are read as slashes, so "http:\\host" is
// "http://host". Nothing else is opened, neither files nor programs: that gives SE_ERR_NOASSOC, as
// does a verb other than null or "open", or a handler that cannot be started. Success gives a value
// above 32. The owner window, parameters, directory and show command change nothing.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show);

namespace shellexec {

// Starts the handler of a link; tests put a recording one in place.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // url is fully encoded and starts with its scheme. True when the handler was started.
  virtual bool Open(const std::string& url) = 0;
};

// Makes launcher the one ShellExecuteA uses (null: the desktop's, xdg-open) and returns the one
// it was.
Launcher* SetLauncher(Launcher* launcher);

// The encoded URL that ShellExecuteA would open for file, or "" when it opens nothing.
std::string LinkUrl(const std::string& file);

}  // namespace shellexec
