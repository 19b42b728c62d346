// The per-user menu service: the host kept running between a file manager's menu requests, as the
// shell keeps its extensions loaded, so that an adapter in the file manager gets the menu that the
// handlers build without a program start per request.
//
// Where: the socket "shellmenu.socket" in the runtime folder (RuntimeFiles.h), that is
// $XDG_RUNTIME_DIR/brindlework/shellmenu.socket, or /tmp/brindlework-UID/shellmenu.socket when the
// session has no runtime folder. The folder is the user's alone; the service also checks each
// peer's credentials and answers only processes of its own user.
//
// A request is ASCII text, lines ending in "\n":
//
//   menu 1                     the verb and the protocol version
//   file:///home/u/a%20b.jpg   the selection, one file: URI a line, whose percent-escapes carry
//   ...                        any byte exactly (a line end, a byte that is not UTF-8); other
//                              characters stand for themselves
//   (an empty line)            the end of the request
//
// The answer is one JSON object in UTF-8, after which the service closes the connection:
//
//   {"version": 1,
//    "items": [ITEM, ...],          the menu that the handlers filled, top level first
//    "undo": {"text": "...", "enabled": true},   the host's own undo entry, naming the batch it
//                                   would undo ("Undo rename of 12 files in Pictures"), or
//                                   "Undo last Quillon rename", disabled, when none is left
//    "problems": ["Quillon: ...", ...]}          handlers that failed, each with why
//
//   ITEM is {"type": "command" | "submenu" | "separator",
//            "text": "...",         the item's text as the user reads it, with no mnemonic mark;
//                                   bytes that are not UTF-8 shown as U+FFFD
//            "handler": "Quillon", "offset": 2,   what --invoke takes; null for an item that
//                                   runs nothing (the information line)
//            "enabled": true, "default": false,   default: drawn in bold
//            "help": "...",         the command's help text, or null
//            "items": [ITEM, ...]}  a submenu's items
//
// A request that is not one (a wrong verb or version, a line that is not a file: URI, more than
// kMaxRequest bytes, or silence for kReadTimeoutMs) gets {"version": 1, "error": "..."} where the
// connection still stands, and nothing else happens. A selection of files that are not local, or
// of folders alone, gets an empty menu.
//
// Choosing an item is not a request: the adapter runs the host itself, so that its windows open on
// the file manager's display, with the file manager's environment, and never through a shell:
//   shellmenu --invoke OFFSET --handler HANDLER --uris -- URI...   a command
//   shellmenu --undo                                                the undo entry
//   shellmenu --uris -- URI...                                      the host's own popup menu
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/FileOperationJournal.h"

namespace shellmenu {

constexpr int kServiceVersion = 1;
constexpr std::size_t kMaxRequest = std::size_t{64} << 20;
constexpr int kReadTimeoutMs = 2000;

// The service's socket path; "" without a runtime folder.
std::string ServiceSocketPath();

// Serves menu requests on the socket, one at a time, until no request has come for idle_ms; servers
// that allow it are unloaded after unload_ms without a request. Returns 0, or 1 when another
// service listens already or the socket cannot be made (said on stderr).
int Serve(int idle_ms, int unload_ms);

// The answer to one request's text: what Serve sends back.
std::string Answer(const std::string& request);

// What a batch is, as the undo entry and the undo's messages name it: "rename of Holiday 001.jpg"
// (its one file, by the name the batch gave it), "rename of 12 files in Pictures", or "rename of
// 40 files in 3 folders".
std::string BatchWhat(const shell::BatchSummary& batch);
// The folder of a batch's first file, without its trailing slash.
std::string_view BatchFolder(const shell::BatchSummary& batch);

// The local path of a file: URI (with an empty host or "localhost"), its percent-escapes decoded
// to their bytes; "" for any other URI.
std::string PathFromUri(const std::string& uri);

}  // namespace shellmenu
