// Where the suite keeps what lives only while a program runs: single-instance locks and the sockets
// through which a running copy is reached.
#pragma once

#include <string>
#include <vector>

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

// The folders that may hold single-instance markers, in the order they are tried: the runtime
// folder, then $XDG_STATE_HOME/brindlework/instances, which is the user's own also where the
// session's runtime folder is missing, foreign or blocked. Each is made on first use, readable by
// the user alone; "" for one that cannot be made or is not the user's.
std::vector<std::string> MarkerFolders();
// Their paths whether or not they can be made, for a message that names them.
std::vector<std::string> MarkerFolderNames();
// The file for a named object in folder, named as RuntimeFile names it; "" when folder is "".
std::string FileIn(const std::string& folder, const std::string& prefix, const std::string& name);

}  // namespace sys
