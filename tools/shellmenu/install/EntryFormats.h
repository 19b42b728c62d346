// The text of each file manager's menu entry, and the quoting rules it needs. Internal to
// shellmenu_install.
#pragma once

#include <string>
#include <string_view>

namespace shellmenu::hooks {

// The same wording in every file manager.
inline constexpr std::string_view kRenameLabel = "Quillon...";
inline constexpr std::string_view kUndoLabel = "Undo last Quillon rename";

// Every whole file we write carries this line, so that uninstalling never deletes a user's own
// file that happens to have the same name.
inline constexpr std::string_view kOwnerMarker =
    "# Added by shellmenu --install; shellmenu --uninstall removes it.";

enum class Entry { kRename, kUndo };

// One word for a POSIX shell: single quotes, with each ' written as '\''.
std::string ShellQuote(std::string_view word);

bool HasOwnerMarker(std::string_view file_content);

// An executable script for a scripts folder (GNOME Files, Caja): the selected files arrive as its
// arguments and go on to the host unchanged.
std::string ScriptText(std::string_view host, Entry entry);
// A .nemo_action file.
std::string NemoActionText(std::string_view host, Entry entry);
// A service menu .desktop file.
std::string ServiceMenuText(std::string_view host, Entry entry);

// The adapter for the Python binding of that name in the GObject repository ("Nautilus", "Nemo",
// "Caja", "Thunarx"), with the host's path and that of the shared core written into it.
std::string AdapterText(std::string_view binding, std::string_view host, std::string_view core);
// The adapters' shared core.
std::string AdapterCoreText();

// Thunar's command line for the entry: parsed like a shell command after Thunar has put the
// quoted file names in place of %F.
std::string ThunarCommand(std::string_view host, Entry entry);

}  // namespace shellmenu::hooks
