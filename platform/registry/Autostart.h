// Programs listed under Software\Microsoft\Windows\CurrentVersion\Run (of HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE) start with the session: each such value has a desktop entry in
// $XDG_CONFIG_HOME/autostart. Internal to platform/registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registry::autostart {

// The Run key's path below a root, folded.
const std::vector<std::string>& RunKeyPath();
// Whether the key root_id\folded_path is the Run key, or a key whose deletion takes it along.
bool IsRunKey(std::int64_t root_id, const std::vector<std::string>& folded_path);
bool ContainsRunKey(std::int64_t root_id, const std::vector<std::string>& folded_path);

// Brings the desktop entries of these value names in line with what is stored now (the value of
// HKEY_CURRENT_USER wins over HKEY_LOCAL_MACHINE's). Only entries this module wrote are replaced
// or deleted.
void Sync(const std::vector<std::string>& value_names);

// "<safe name>.desktop" for a value name.
std::string EntryFileName(std::string_view value_name);
// The Exec= line for a Windows-style command line (program path, maybe quoted, then arguments),
// quoted by the desktop entry rules but not yet escaped as a string value.
std::string ExecLine(std::string_view command_line);

}  // namespace registry::autostart
