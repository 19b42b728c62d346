// Where the suite's own files lie. A build tree keeps programs and modules together in bin/; the
// installed layout puts the programs in bin/ and the modules in a private library folder beside it
// (lib/brindlework), which the programs reach through a path relative to their own folder.
#pragma once

#include <string>
#include <string_view>

namespace layout {

// The running program file, "" when the system cannot tell.
std::string ProgramFile();
// Its folder, ending in "/" ("" when unknown).
std::string ProgramFolder();

// The module file_name (a server, the file-type reader): beside the program when there, else in
// the installed layout's private library folder; or, where a host has named a folder of modules
// (a test program, which lies in neither place), there. When the program's folder is unknown, the
// bare name, which dlopen looks for along the program's run path.
std::string ModulePath(std::string_view file_name);
// For hosts outside both layouts: look for modules in folder ("" again: as the layouts say).
void SetModuleFolder(std::string folder);

}  // namespace layout
