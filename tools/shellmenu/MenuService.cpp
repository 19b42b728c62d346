#include "tools/shellmenu/MenuService.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "platform/files/FileQuery.h"
#include "platform/files/Paths.h"
#include "platform/menus/WinMenu.h"
#include "platform/shell/FileOperationJournal.h"
#include "platform/system/InstanceChannel.h"
#include "platform/system/RuntimeFiles.h"
#include "platform/text/Utf8.h"
#include "tools/shellmenu/ContextMenuHost.h"

namespace shellmenu {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUndoText = "Undo last Quillon rename";

// s as a JSON string; a byte that starts no valid UTF-8 sequence becomes U+FFFD, so that the
// answer is always valid UTF-8 for the adapter's parser.
void AppendJson(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t length = text::SequenceLength(s, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(s.substr(i, length));
    }
    i += length;
  }
  out += '"';
}

void AppendItems(std::string& out, const ContextMenu& context, HMENU menu) {
  out += '[';
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    const auto position = static_cast<UINT>(i);
    const UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      out += R"({"type":"separator"})";
      continue;
    }
    const bool popup = state & MF_POPUP;
    out += popup ? R"({"type":"submenu","text":)" : R"({"type":"command","text":)";
    AppendJson(out, menus::ItemText(menu, position, MF_BYPOSITION));
    const std::optional<std::pair<std::string, UINT>> command =
        popup ? std::nullopt : context.Command(GetMenuItemID(menu, i));
    out += ",\"handler\":";
    if (command)
      AppendJson(out, command->first);
    else
      out += "null";
    out += ",\"offset\":" + (command ? std::to_string(command->second) : std::string("null"));
    out += state & (MF_DISABLED | MF_GRAYED) ? ",\"enabled\":false" : ",\"enabled\":true";
    out += state & MF_DEFAULT ? ",\"default\":true" : ",\"default\":false";
    const std::optional<std::string> help =
        command ? context.HelpText(GetMenuItemID(menu, i)) : std::nullopt;
    out += ",\"help\":";
    if (help)
      AppendJson(out, *help);
    else
      out += "null";
    if (popup) {
      out += ",\"items\":";
      AppendItems(out, context, GetSubMenu(menu, i));
    }
    out += '}';
  }
  out += ']';
}

std::string ErrorAnswer(std::string_view why) {
  std::string out = "{\"version\":" + std::to_string(kServiceVersion) + ",\"error\":";
  AppendJson(out, why);
  return out + "}\n";
}

// The undo entry: the batch it would take, or that nothing is left.
void AppendUndo(std::string& out) {
  const std::optional<shell::BatchSummary> next = shell::NextUndo();
  out += ",\"undo\":{\"text\":";
  AppendJson(out, next ? "Undo " + BatchWhat(*next) : kUndoText);
  // A batch still running can be undone once it is over.
  const bool can = next && next->state != shell::BatchSummary::State::Running;
  out += can ? ",\"enabled\":true}" : ",\"enabled\":false}";
}

std::string MenuAnswer(vcl::TStringList files, ModuleCache* modules) {
  std::string out = "{\"version\":" + std::to_string(kServiceVersion) + ",\"items\":";
  std::vector<std::string> problems;
  if (files.Count() == 0) {
    out += "[]";
  } else {
    const ContextMenu context(std::move(files), CMF_EXPLORE, modules);
    AppendItems(out, context, context.Menu());
    problems = context.Problems();
  }
  AppendUndo(out);
  out += ",\"problems\":[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) out += ',';
    AppendJson(out, problems[i]);
  }
  return out + "]}\n";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether text starts with a URI scheme and its colon.
bool HasScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return false;
  }
  return true;
}

std::string AnswerWith(const std::string& request, ModuleCache* modules) {
  const std::string head = "menu " + std::to_string(kServiceVersion) + "\n";
  if (request.rfind(head, 0) != 0) return ErrorAnswer("not a menu request of this version");
  // The selection's lines, then the one empty line that ends the request, and nothing after it.
  if (!request.ends_with("\n\n") || request.find("\n\n") + 2 != request.size())
    return ErrorAnswer("the request does not end with one empty line");
  vcl::TStringList files;
  bool local = true;
  for (std::size_t at = head.size(); at < request.size();) {
    const std::size_t end = request.find('\n', at);
    const std::string_view line(request.data() + at, end - at);
    at = end + 1;
    if (line.empty()) break;
    if (!HasScheme(line)) return ErrorAnswer("a line of the selection is not a URI");
    const std::string path = PathFromUri(std::string(line));
    if (path.empty()) local = false;
    if (local) files.Add(path);
  }
  // A selection that is not all local files (a remote folder, the trash) gets no menu: the
  // handlers work on local paths only. Nor does one of folders alone, as the handlers are those
  // registered for files (Dolphin also asks for the folder shown when the click hit no item).
  const auto folder = [](std::string_view path) {
    const DWORD attributes = GetFileAttributesA(std::string(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  if (!local || std::all_of(files.begin(), files.end(), folder)) files.Clear();
  return MenuAnswer(std::move(files), modules);
}

bool PeerIsOwnUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Reads a whole request (up to its empty line) within the read timeout; nothing when the client
// stays silent, goes away or sends too much.
std::optional<std::string> ReadRequest(int fd) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  std::string request;
  char chunk[65536];
  for (;;) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      // The end is the first empty line, wherever a read splits its two line ends.
      const std::size_t from = request.empty() ? 0 : request.size() - 1;
      request.append(chunk, static_cast<std::size_t>(got));
      if (request.find("\n\n", from) != std::string::npos) return request;
      if (request.size() > kMaxRequest) return std::nullopt;
      continue;
    }
    if (got == 0) return std::nullopt;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0 && errno != EINTR) return std::nullopt;
  }
}

void WriteAll(int fd, std::string_view data) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  while (!data.empty()) {
    const ssize_t written = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{fd, POLLOUT, 0};
      if (left > 0 && poll(&entry, 1, static_cast<int>(left)) > 0) continue;
    }
    return;  // the client went away or stopped reading
  }
}

void ServeConnection(int fd, ModuleCache& modules) {
  if (!PeerIsOwnUser(fd)) return;
  const std::optional<std::string> request = ReadRequest(fd);
  std::string answer;
  if (!request) {
    answer = ErrorAnswer("the request was cut off, too long or too slow");
  } else {
    try {
      answer = AnswerWith(*request, &modules);
    } catch (const std::exception& error) {
      answer = ErrorAnswer(error.what());
    }
  }
  WriteAll(fd, answer);
}

}  // namespace

std::string_view BatchFolder(const shell::BatchSummary& batch) {
  const std::string_view folder = files::FolderPart(batch.first_source);
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

std::string BatchWhat(const shell::BatchSummary& batch) {
  if (batch.files == 1) return "rename of " + std::string(files::NamePart(batch.first_target));
  std::string what = "rename of " + std::to_string(batch.files) + " files in ";
  if (batch.folders != 1) return what + std::to_string(batch.folders) + " folders";
  return what + std::string(files::NamePart(BatchFolder(batch)));
}

std::string ServiceSocketPath() {
  const std::string folder = sys::RuntimeFolder();
  return folder.empty() ? "" : folder + "/shellmenu.socket";
}

std::string PathFromUri(const std::string& uri) {
  constexpr std::string_view kScheme = "file://";
  std::string_view rest(uri);
  if (rest.size() < kScheme.size() || !text::EqualsIgnoreCase(rest.substr(0, 5), "file:") ||
      rest.substr(5, 2) != "//")
    return "";
  rest.remove_prefix(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return "";
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !text::EqualsIgnoreCase(host, "localhost")) return "";
  rest.remove_prefix(slash);
  if (rest.find_first_of("?#") != std::string_view::npos) return "";
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
    // A NUL cannot be in a path, and a stray "%" is no escape: either makes the URI no file's.
    if (low < 0 || (high == 0 && low == 0)) return "";
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string Answer(const std::string& request) { return AnswerWith(request, nullptr); }

int Serve(int idle_ms, int unload_ms) {
  const std::string path = ServiceSocketPath();
  if (path.empty()) {
    std::cerr << "shellmenu: no runtime folder of the user's own for the menu service\n";
    return 1;
  }
  sys::ExclusiveSocket socket = sys::ListenExclusively(path);
  if (socket.socket_fd < 0) {
    std::cerr << "shellmenu: the menu service runs already, or " << path << " cannot be made\n";
    return 1;
  }
  // A service outlives the file manager that started it: it keeps no folder of the user's busy.
  if (chdir("/") != 0) return 1;
  // The menus of one folder follow one another: the handlers may keep its listing while unchanged.
  setenv("BRINDLEWORK_KEEP_FOLDER_LISTINGS", "1", 1);
  ModuleCache modules;
  auto last_request = Clock::now();
  for (;;) {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_request).count();
    if (since >= idle_ms) break;
    // Unused servers go once they have been idle long enough, as the shell frees unused libraries.
    const bool unload_due = !modules.empty() && since >= unload_ms;
    if (unload_due) modules.clear();
    const long long wait = modules.empty() ? idle_ms - since : unload_ms - since;
    pollfd entry{socket.socket_fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(wait, 1)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const int fd = accept4(socket.socket_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ServeConnection(fd, modules);
    close(fd);
    last_request = Clock::now();
  }
  modules.clear();
  sys::CloseExclusive(socket, path);
  return 0;
}

}  // namespace shellmenu
