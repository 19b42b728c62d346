// Where the suite keeps what lives only while a program runs: single-instance locks and the sockets
// through which a running copy is reached.
#pragma once

#include <string>

namespace sys {

// $XDG_RUNTIME_DIR/brindlework, or /tmp/brindlework-UID when the session has no runtime folder;
// made on first use, readable by the user alone. "" when it cannot be made, or when what is there
// is not a folder of the user's own that only the user may enter.
std::string RuntimeFolder();

// The path in RuntimeFolder of the file for a named object: prefix, then the name with "/" and
// "%" percent-escaped, so that different names never share a file and no name leaves the folder.
// A name too long for a file name, or for a socket's address, is replaced by a digest of itself.
// "" without a runtime folder.
std::string RuntimeFile(const std::string& prefix, const std::string& name);

}  // namespace sys
