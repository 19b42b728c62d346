#include "tools/shellmenu/install/EntryFormats.h"

#include <initializer_list>
#include <utility>

#include "platform/xdg/DesktopEntry.h"

namespace shellmenu::adapters {
extern const std::string_view kCore;
extern const std::string_view kExtension;
}  // namespace shellmenu::adapters

namespace shellmenu::hooks {
namespace {

// s as the inside of a Python string literal in double quotes.
std::string PythonString(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The source with each placeholder replaced, and our marker as its first line.
std::string Filled(std::string_view source,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string text = std::string(kOwnerMarker) + "\n" + std::string(source);
  for (const auto& [placeholder, value] : values) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
      text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string Doubled(std::string_view s, char c) {
  std::string out;
  for (char ch : s) {
    out += ch;
    if (ch == c) out += c;
  }
  return out;
}

std::string_view Label(Entry entry) { return entry == Entry::kRename ? kRenameLabel : kUndoLabel; }

// What follows the program on the command line; %F is the list of selected files.
std::string_view Arguments(Entry entry) { return entry == Entry::kRename ? "%F" : "--undo"; }

std::string ExecLine(std::string_view host, Entry entry) {
  return xdg::DesktopEntryValue(xdg::ExecArgument(host) + " " + std::string(Arguments(entry)));
}

}  // namespace

std::string ShellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool HasOwnerMarker(std::string_view file_content) {
  for (std::size_t at = file_content.find(kOwnerMarker); at != std::string_view::npos;
       at = file_content.find(kOwnerMarker, at + 1)) {
    const std::size_t end = at + kOwnerMarker.size();
    const bool line_start = at == 0 || file_content[at - 1] == '\n';
    const bool line_end = end == file_content.size() || file_content[end] == '\n';
    if (line_start && line_end) return true;
  }
  return false;
}

std::string AdapterText(std::string_view binding, std::string_view host, std::string_view core) {
  return Filled(adapters::kExtension, {{"@BINDING@", std::string(binding)},
                                       {"@HOST@", PythonString(host)},
                                       {"@CORE@", PythonString(core)}});
}

std::string AdapterCoreText() { return Filled(adapters::kCore, {}); }

std::string ScriptText(std::string_view host, Entry entry) {
  std::string text = "#!/bin/sh\n";
  text += kOwnerMarker;
  if (entry == Entry::kUndo) return text + "\nexec " + ShellQuote(host) + " --undo\n";
  // The file manager may pass names relative to the folder it starts the script in; made
  // absolute, a name such as --undo or -x can never pass for an option either.
  text +=
      "\nfor f do\n"
      "  shift\n"
      "  case $f in /*) ;; *) f=$PWD/$f ;; esac\n"
      "  set -- \"$@\" \"$f\"\n"
      "done\n";
  // "--" also when nothing is selected (Caja offers its scripts on the folder's background): the
  // host then says that files are to be selected, where without it it would print its usage.
  return text + "exec " + ShellQuote(host) + " -- \"$@\"\n";
}

std::string NemoActionText(std::string_view host, Entry entry) {
  const bool rename = entry == Entry::kRename;
  std::string text(kOwnerMarker);
  text += "\n[Nemo Action]\nName=";
  text += Label(entry);
  text += rename ? "\nComment=Rename the selected files in one batch\n"
                 : "\nComment=Give back their names to the files of the last rename batch\n";
  text += "Exec=" + ExecLine(host, entry) + "\n";
  text += rename ? "Icon-Name=edit-rename\n" : "Icon-Name=edit-undo\n";
  // The undo entry needs no selection, so it also shows on the folder's background.
  text += rename ? "Selection=notnone\n" : "Selection=any\n";
  text += "Extensions=any;\n";
  // Nemo puts each selected path in double quotes, escaped, before it splits the line; without
  // this older releases split names at their blanks.
  if (rename) text += "Quote=double\n";
  return text;
}

std::string ServiceMenuText(std::string_view host, Entry entry) {
  const bool rename = entry == Entry::kRename;
  const std::string action = rename ? "quillonRename" : "quillonUndo";
  std::string text(kOwnerMarker);
  text += "\n[Desktop Entry]\nType=Service\n";
  // Plasma before KF 5.85 still needs the service type; later ones ignore it.
  text += "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n";
  // all/all also matches folders and the view's background, where undo belongs too.
  text += rename ? "MimeType=all/allfiles;\n" : "MimeType=all/all;\n";
  text += "Actions=" + action + ";\n";
  text += "X-KDE-Priority=TopLevel\n\n";
  text += "[Desktop Action " + action + "]\nName=";
  text += Label(entry);
  text += rename ? "\nIcon=edit-rename\n" : "\nIcon=edit-undo\n";
  text += "Exec=" + ExecLine(host, entry) + "\n";
  return text;
}

std::string ThunarCommand(std::string_view host, Entry entry) {
  // Thunar replaces %-codes wherever they stand, quotes included, so a % of the path is doubled.
  // It offers an action for a selection of several files only when its command takes them all
  // (%F), so undo takes them too, and the host lets them pass.
  return Doubled(ShellQuote(host), '%') + " " + std::string(Arguments(entry)) +
         (entry == Entry::kUndo ? " %F" : "");
}

}  // namespace shellmenu::hooks
