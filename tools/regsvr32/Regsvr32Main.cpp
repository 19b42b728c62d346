// regsvr32: registers an in-process server (or unregisters it with /u) by loading its module and
// calling its registration export, and says how that went. /s keeps it quiet. Exit codes: 0 done,
// 1 bad arguments, 3 the module cannot be loaded, 4 it lacks the export, 5 the export failed.
#include <iostream>
#include <string>
#include <vector>

#include "platform/com/InprocModule.h"
#include "platform/text/Utf8.h"

namespace {

constexpr const char* kUsage = "Usage: regsvr32 [/u] [/s] MODULE\n";

bool IsSwitch(const std::string& arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && text::EqualsIgnoreCase(arg.substr(1), name);
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  bool silent = false;
  std::vector<std::string> modules;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && IsSwitch(arg, "u")) {
      unregister = true;
    } else if (arg.size() > 1 && IsSwitch(arg, "s")) {
      silent = true;
    } else if (arg.size() > 1 && (IsSwitch(arg, "?") || IsSwitch(arg, "h") || arg == "--help")) {
      std::cout << kUsage;
      return 0;
    } else {
      modules.push_back(arg);
    }
  }
  if (modules.size() != 1) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string& module_path = modules.front();
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const auto report = [&](std::ostream& out, const std::string& message, int code) {
    if (!silent) out << message << "\n";
    return code;
  };
  try {
    com::InprocModule module(module_path);
    const auto function = reinterpret_cast<DllRegisterServerFunction>(module.Export(entry));
    if (!function) {
      return report(std::cerr,
                    module_path + " was loaded, but the " + entry + " entry point was not found.", 4);
    }
    const HRESULT result = function();
    if (result < 0) {
      return report(std::cerr,
                    std::string("The module \"") + module_path + "\" was loaded but the call to " +
                        entry + " failed with error code " + com::HResultText(result) + ".",
                    5);
    }
    return report(std::cout, std::string(entry) + " in " + module_path + " succeeded.", 0);
  } catch (const std::exception& error) {
    return report(std::cerr,
                  "The module \"" + module_path + "\" failed to load.\n" + error.what(), 3);
  }
}
