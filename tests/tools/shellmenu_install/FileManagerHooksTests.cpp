// Installs the file-manager entries into a temporary home and reads them back the way each file
// manager would: scripts are run, Exec lines are split by the desktop-entry rules and run, and
// Thunar's command goes through a shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xdg/DesktopEntry.h"
#include "tests/support/TestSupport.h"
#include "tools/shellmenu/install/FileManagerHooks.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Both ids mark an action in uca.xml as ours. kHandAction below carries an id that merely begins
// with the rename id, so a reader or remover that matched by prefix would take a user's action for
// ours.
const std::string kRenameId = "shellmenu-quillon-rename";
const std::string kUndoId = "shellmenu-quillon-undo";

// Selected files whose names a careless quoting would split, expand or cut.
const std::vector<std::string> kSelection = {
    "/data/plain.txt",
    "/data/two  spaces.txt",
    "/data/it's \"quoted\".txt",
    "/data/$HOME `date` back\\slash.txt",
    "/data/%F 100% #hash;semi&amp*star?.txt",
    "/data/--undo",
};

// Every file below root: its content and permissions, folders marked as such.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // The map is keyed by the path relative to root, so two snapshots compare with == whatever order
  // the directory walk takes.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      // A folder's permissions are not recorded; its presence is all that is compared, and tests
      // rely on this exact marker to tell folders from files.
      tree[name] = "<folder>";
    } else {
      // The permissions become a decimal number in front of the content: a script with mode 0755
      // is stored as "493:#!/bin/sh...". A file that kept its text but lost its execute bit
      // therefore compares as different.
      const auto perms = static_cast<unsigned>(entry.status().permissions() & fs::perms::all);
      tree[name] = std::to_string(perms) + ":" + ReadFile(entry.path().string());
    }
  }
  return tree;
}

// Each NUL ends an argument rather than separating two, so empty arguments survive: "a\0\0" gives
// "a" and "". Empty output gives no arguments, and text after the last NUL is dropped.
std::vector<std::string> SplitNul(const std::string& out) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t end; (end = out.find('\0', begin)) != std::string::npos; begin = end + 1)
    parts.push_back(out.substr(begin, end - begin));
  return parts;
}

// The arguments a program received, as printed by the stub host.
std::vector<std::string> ArgumentsReceived(const std::vector<std::string>& argv) {
  // argv[0] is the program and the rest its arguments; an empty argv throws from at(0) before
  // anything runs. With a shell in front, as RunThunarCommand uses it, the output is still that of
  // the host the shell starts.
  const auto result = testing_support::RunProgram(
      argv.at(0), std::vector<std::string>(argv.begin() + 1, argv.end()));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return SplitNul(result.out);
}

// The head is taken by value and extended, so the caller's list stays as it was. An empty head
// gives a plain copy of the tail.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// --- The desktop-entry rules, as a reader of the files applies them ---

using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// Maps each group name to its keys and decoded values. Lines are taken as they stand, without
// trimming blanks, so a key written with a blank before '=' would be stored with that blank and
// the lookups by plain name would miss it.
KeyFile ParseKeyFile(const std::string& text) {
  KeyFile groups;
  std::string group;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // The last line may lack its newline; the text then ends it, and begin moves past the size,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cuts the first and last characters, the brackets: "[Nemo Action]" has 13 characters, and
      // the 11 from index 1 are "Nemo Action".
      group = line.substr(1, line.size() - 2);
      continue;
    }
    // A line without '=' fails the test but does not stop the parse: eq + 1 wraps round to 0, so
    // the whole line is stored as both key and value.
    const std::size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    EXPECT_FALSE(group.empty()) << "key before any group: " << line;
    EXPECT_EQ(groups[group].count(line.substr(0, eq)), 0u) << "duplicate key: " << line;
    // This is the first of two layers for an Exec line: the value is read as a desktop-entry
    // string here, and ExpandExec then undoes the quoting inside the result. Swapping the two
    // would misread backslashes that are escaped once for each layer.
    groups[group][line.substr(0, eq)] = xdg::ReadDesktopEntryValue(line.substr(eq + 1));
  }
  return groups;
}

// An Exec command line split into its arguments, %F replaced by the files and %% by %; nullopt
// when the line breaks the quoting rules.
std::optional<std::vector<std::string>> ExpandExec(const std::string& exec,
                                                   const std::vector<std::string>& files) {
  // Quotes are removed in a first pass and % codes handled in a second, which no longer knows what
  // was quoted. A % in the host's path must therefore be doubled even inside quotes: "100%% x"
  // becomes the argument 100% x, while a single % there makes the line invalid.
  std::vector<std::string> words;
  std::string word;
  // Tells an empty quoted argument from no argument: "" sets in_word and yields an empty word,
  // while a run of several blanks yields none.
  bool in_word = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '"') {
      // The inner loop stops on the closing quote and the outer ++i steps over it, so quoted and
      // bare parts that touch form one word: a"b c"d becomes ab cd.
      for (++i; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\') {
          // Within quotes a backslash may stand only before a double quote, a backtick, a dollar
          // sign or another backslash; before anything else, or at the end of the line, the line
          // is rejected.
          if (++i == exec.size() || !std::strchr("\"`$\\", exec[i])) return std::nullopt;
        }
        word += exec[i];
      }
      // The end was reached before a closing quote.
      if (i == exec.size()) return std::nullopt;
    } else if (std::strchr("\t\n'\\><~|&;$*?#()`", c)) {
      return std::nullopt;  // a reserved character outside quotes
    } else {
      word += c;
    }
  }
  // No blank follows the last word, so the loop has not stored it yet.
  if (in_word) words.push_back(word);

  std::vector<std::string> args;
  for (const std::string& w : words) {
    // A word that is exactly %F turns into one argument per file, with no further splitting or
    // expansion, so a file name holding blanks or "%F" comes through whole. With no files the word
    // vanishes.
    if (w == "%F") {
      args.insert(args.end(), files.begin(), files.end());
      continue;
    }
    std::string arg;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w[i] != '%') {
        arg += w[i];
      } else if (i + 1 < w.size() && w[i + 1] == '%') {
        arg += '%';
        // Steps over the second % so that it does not start a code itself: "%%F" gives the text
        // %F, not the files.
        ++i;
      } else {
        return std::nullopt;  // a field code in the middle of an argument
      }
    }
    args.push_back(arg);
  }
  return args;
}

// --- Thunar ---

struct UcaEntry {
  // An element absent from the action leaves its field empty, which the comparisons in the tests
  // then show.
  std::string id, name, command;
};

// The actions of a uca.xml, in order; fails the test on malformed XML.
std::vector<UcaEntry> ParseUca(const std::string& xml) {
  std::vector<UcaEntry> actions;
  // The reader works on decoded text and turns entities and CDATA into plain characters, so the
  // commands are what Thunar would see, not the escaped bytes in the file. Checks on the bytes
  // themselves search the file's text instead.
  QXmlStreamReader reader(QString::fromStdString(xml));
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == u"action") actions.emplace_back();
    // Skips elements that come before the first action, such as the root, for which there is no
    // entry to fill.
    if (actions.empty()) continue;
    // readElementText leaves the reader on the matching end tag, so the name tests that follow see
    // the same name and do not match a second element in this round.
    if (reader.name() == u"unique-id") actions.back().id = reader.readElementText().toStdString();
    // A name with attributes is a translation, such as the one with xml:lang="fr" in kHandAction;
    // taking it would overwrite the untranslated name read before it.
    if (reader.name() == u"name" && reader.attributes().isEmpty())
      actions.back().name = reader.readElementText().toStdString();
    if (reader.name() == u"command")
      actions.back().command = reader.readElementText().toStdString();
  }
  // A parse error also makes atEnd() true, so the loop ends quietly on broken XML and the error
  // has to be asked for afterwards.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml;
  return actions;
}

// Keeps the file's order and repeats, so comparing with an exact list also catches a moved or
// doubled action. An action without an id gives an empty string.
std::vector<std::string> Ids(const std::string& xml) {
  std::vector<std::string> ids;
  for (const UcaEntry& action : ParseUca(xml)) ids.push_back(action.id);
  return ids;
}

// Within single quotes the shell takes everything literally except the quote itself, which is
// written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\''s'.
std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What Thunar does with a command: the quoted files in place of %F, % for %%, then a shell.
std::vector<std::string> RunThunarCommand(const std::string& command,
                                          const std::vector<std::string>& files) {
  // The expansion goes over the raw command without regard to shell quotes, as the file names
  // bring their own. A command that put %F inside quotes would end up with broken words here.
  std::string line;
  for (std::size_t i = 0; i < command.size(); ++i) {
    // The ++i below consumes the code along with its %, so "%%F" gives %F as text. A % at the very
    // end has no code and is copied as it is.
    if (command[i] == '%' && i + 1 < command.size()) {
      const char code = command[++i];
      if (code == '%') {
        line += '%';
      } else if (code == 'F') {
        // The files are joined by single blanks, each quoted on its own; an empty selection adds
        // nothing to the line.
        for (std::size_t f = 0; f < files.size(); ++f) line += (f ? " " : "") + ShellWord(files[f]);
      } else {
        ADD_FAILURE() << "unexpected %" << code << " in " << command;
      }
    } else {
      line += command[i];
    }
  }
  return ArgumentsReceived({"/bin/sh", "-c", line});
}

// Each test gets a fresh fixture, and so its own home, stub folder and system configuration. Data
// and Config spell out where the entries are expected below that home instead of asking the
// installer, so a wrong folder shows up as a missing file.
class FileManagerHooksTest : public ::testing::Test {
 protected:
  fs::path Home() const { return home_.dir().path(); }
  fs::path Data() const { return Home() / ".local/share"; }
  fs::path Config() const { return Home() / ".config"; }
  std::string Uca() const { return (Config() / "Thunar/uca.xml").string(); }

  // A host that prints its arguments, in a folder whose name needs every kind of quoting.
  std::string StubHost() {
    // The name mixes characters special to the shell, to Exec lines, to XML and to % expansion,
    // among them a literal %F that must not turn into the selection.
    const fs::path folder =
        stub_dir_.path() / "we ird \"dq\" 'sq' $HOME `x` back\\slash %F 100% ~#;&|*?()<>";
    fs::create_directories(folder);
    const std::string host = (folder / "shellmenu").string();
    // Writes a NUL after each argument, because a file name can hold a newline but not a NUL. The
    // argument goes through '%s' so that backslashes and % in it are printed rather than
    // interpreted.
    WriteFile(host, "#!/bin/sh\nfor a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done\n");
    // The kernel refuses to run a script without an execute bit, and the tests start this one by
    // its path.
    fs::permissions(host, fs::perms::owner_all);
    return host;
  }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir stub_dir_;
  // The system's configuration folders: the test's own, empty unless a test fills them.
  testing_support::TempDir system_config_;
  // Must stay declared after system_config_: members are built in the order of declaration, and
  // this one reads that folder's path when it is built.
  const testing_support::ScopedEnvironment system_dirs_{
      std::vector<std::pair<const char*, const char*>>{
          {"XDG_CONFIG_DIRS", system_config_.path().c_str()}}};
};

TEST_F(FileManagerHooksTest, InstallAddsBothEntriesToEveryFileManager) {
  // Nothing is created at this path, so installing must not depend on the host being there; the
  // path is only written into the entries.
  const auto report = shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");

  struct Expected {
    fs::path folder;
    std::vector<std::string> names;
    bool executable;
  };
  const Expected expected[] = {
      {Data() / "nautilus/scripts", {"Quillon...", "Undo last Quillon rename"}, true},
      {Config() / "caja/scripts", {"Quillon...", "Undo last Quillon rename"}, true},
      {Data() / "nemo/actions", {"quillon-rename.nemo_action", "quillon-undo.nemo_action"}, false},
      {Data() / "kio/servicemenus", {"quillon-rename.desktop", "quillon-undo.desktop"}, true},
  };
  for (const Expected& e : expected) {
    // Exactly our files: no temporary file left behind.
    EXPECT_THAT(testing_support::ListFolder(e.folder.string()), ElementsAreArray(e.names));
    for (const std::string& name : e.names) {
      const auto perms = fs::status(e.folder / name).permissions();
      EXPECT_EQ((perms & fs::perms::owner_exec) != fs::perms::none, e.executable) << name;
    }
  }
  EXPECT_THAT(testing_support::ListFolder((Config() / "Thunar").string()), ElementsAre("uca.xml"));
  const auto actions = ParseUca(ReadFile(Uca()));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].id, kRenameId);
  EXPECT_EQ(actions[0].name, "Quillon...");
  EXPECT_EQ(actions[1].id, kUndoId);
  EXPECT_EQ(actions[1].name, "Undo last Quillon rename");
  // Thunar gives an action for folders the folder shown when the click hits no item: the rename
  // is for files only, the undo for any.
  const std::string uca = ReadFile(Uca());
  // The undo id cuts the file in two. The order checked above puts the rename action wholly before
  // it, so a <directories/> in the first part would belong to the rename, and the one looked for
  // from here on belongs to the undo.
  const std::size_t undo_at = uca.find(kUndoId);
  ASSERT_NE(undo_at, std::string::npos);
  EXPECT_EQ(uca.substr(0, undo_at).find("<directories/>"), std::string::npos);
  EXPECT_NE(uca.find("<directories/>", undo_at), std::string::npos);

  // Four folders with two files each, and uca.xml once for both of its actions: 4 * 2 + 1 = 9
  // lines.
  EXPECT_EQ(report.size(), 9u);
  for (const std::string& line : report) EXPECT_THAT(line, HasSubstr("created")) << line;
}

TEST_F(FileManagerHooksTest, ScriptsHandTheSelectionToAHostWithAnAwkwardPath) {
  const std::string host = StubHost();
  shellmenu::InstallFileManagerEntries(host);
  // Names relative to the folder the file manager starts the script in come out absolute.
  testing_support::TempDir folder_shown;
  // The working directory belongs to the whole process and is inherited by the scripts started
  // below, which is how they learn the folder shown.
  const fs::path previous = fs::current_path();
  fs::current_path(folder_shown.path());
  // None of these files exist, so the scripts have to build the absolute names from the text
  // alone. "--undo" and "-x" would look like options if they were passed on unchanged.
  const std::vector<std::string> relative = {"new\nline.txt", "--undo", "-x", "sub/a b.txt"};
  std::vector<std::string> absolute;
  for (const std::string& name : relative) absolute.push_back(folder_shown / name);

  for (const fs::path& scripts : {Data() / "nautilus/scripts", Config() / "caja/scripts"}) {
    SCOPED_TRACE(scripts.string());
    // The "--" ends the options, so what follows is taken as files whatever it is called.
    EXPECT_EQ(ArgumentsReceived(With({(scripts / "Quillon...").string()}, kSelection)),
              With({"--"}, kSelection));
    EXPECT_EQ(ArgumentsReceived(With({(scripts / "Quillon...").string()}, relative)),
              With({"--"}, absolute));
    EXPECT_THAT(ArgumentsReceived({(scripts / "Quillon...").string()}), ElementsAre("--"))
        << "nothing selected (a folder's background)";
    // The selection is dropped: undo concerns the last rename, not the files that happen to be
    // selected.
    EXPECT_THAT(
        ArgumentsReceived(With({(scripts / "Undo last Quillon rename").string()}, kSelection)),
        ElementsAre("--undo"));
  }
  // Restored before folder_shown is destroyed at the end of the test, so that later tests do not
  // run in a deleted folder.
  fs::current_path(previous);
}

TEST_F(FileManagerHooksTest, ExecLinesParseBackToTheHostAndTheSelection) {
  const std::string host = StubHost();
  shellmenu::InstallFileManagerEntries(host);
  struct Case {
    // The group is where each format keeps Name and Exec: one fixed group for Nemo, and for a KDE
    // service menu the group of the action itself.
    fs::path file;
    std::string group, label;
    bool rename;
  };
  const Case cases[] = {
      {Data() / "nemo/actions/quillon-rename.nemo_action", "Nemo Action", "Quillon...", true},
      {Data() / "nemo/actions/quillon-undo.nemo_action", "Nemo Action", "Undo last Quillon rename",
       false},
      {Data() / "kio/servicemenus/quillon-rename.desktop", "Desktop Action quillonRename",
       "Quillon...", true},
      {Data() / "kio/servicemenus/quillon-undo.desktop", "Desktop Action quillonUndo",
       "Undo last Quillon rename", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const KeyFile key_file = ParseKeyFile(ReadFile(c.file.string()));
    ASSERT_EQ(key_file.count(c.group), 1u);
    const auto& group = key_file.at(c.group);
    EXPECT_EQ(group.at("Name"), c.label);
    const auto argv = ExpandExec(group.at("Exec"), kSelection);
    // Has to be an ASSERT: the lines below dereference argv, which is empty when ExpandExec
    // rejects the line.
    ASSERT_TRUE(argv) << "Exec breaks the quoting rules: " << group.at("Exec");
    ASSERT_EQ(argv->at(0), host);
    // Unlike the scripts, these lines pass the files without "--", which the absolute paths of the
    // selection allow. The undo line must contain no %F, or the files would follow "--undo" here.
    EXPECT_EQ(ArgumentsReceived(*argv), c.rename ? kSelection : std::vector<std::string>{"--undo"});
  }
  const auto& service_menu =
      ParseKeyFile(ReadFile((Data() / "kio/servicemenus/quillon-rename.desktop").string()));
  // The entry in Actions has to match the end of the group name "Desktop Action quillonRename",
  // since that is how the menu finds the action; lists in this format end with a semicolon.
  EXPECT_EQ(service_menu.at("Desktop Entry").at("Actions"), "quillonRename;");
}

TEST_F(FileManagerHooksTest, ThunarCommandsRunThroughAShellWithTheSelection) {
  const std::string host = StubHost();
  shellmenu::InstallFileManagerEntries(host);
  const auto actions = ParseUca(ReadFile(Uca()));
  ASSERT_EQ(actions.size(), 2u);
  // The outer shell has already removed the quotes of both the host's path and the files, so
  // equality here proves that Thunar's expansion and the shell's parsing cancel out the quoting
  // exactly.
  EXPECT_EQ(RunThunarCommand(actions[0].command, kSelection), With({}, kSelection));
  // Thunar hides an action from a selection of several files unless its command takes them all.
  EXPECT_EQ(RunThunarCommand(actions[1].command, kSelection), With({"--undo"}, kSelection));
}

TEST_F(FileManagerHooksTest, InstallingTwiceChangesNothing) {
  shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  const auto first = Snapshot(Home());
  const auto report = shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  // The snapshot holds no file times, so rewriting a file with the same bytes would pass; the
  // report's word for it is checked separately below.
  EXPECT_EQ(Snapshot(Home()), first);
  for (const std::string& line : report) EXPECT_THAT(line, HasSubstr("unchanged")) << line;
}

TEST_F(FileManagerHooksTest, InstallingAnotherHostReplacesOurEntries) {
  shellmenu::InstallFileManagerEntries("/old/place/shellmenu");
  const auto old_tree = Snapshot(Home());
  shellmenu::InstallFileManagerEntries("/new/place/shellmenu");
  const auto new_tree = Snapshot(Home());

  // Equal sizes together with the lookup of each new name in the old tree mean that both installs
  // made the same set of paths, with nothing left over from the first.
  ASSERT_EQ(new_tree.size(), old_tree.size());
  for (const auto& [name, content] : new_tree) {
    ASSERT_EQ(old_tree.count(name), 1u) << name;
    EXPECT_THAT(content, Not(HasSubstr("/old/place"))) << name;
    // In this home each file comes from the install, so each one has to name the new host; a
    // folder has only its marker as content.
    if (content != "<folder>") {
      EXPECT_THAT(content, HasSubstr("/new/place/shellmenu")) << name;
    }
  }
  EXPECT_THAT(Ids(ReadFile(Uca())), ElementsAre(kRenameId, kUndoId));
}

TEST_F(FileManagerHooksTest, UninstallRemovesExactlyWhatInstallAdded) {
  // The user's own entries, among them a script and a submenu that happen to have our names.
  const std::pair<fs::path, std::string> user_files[] = {
      {Data() / "nautilus/scripts/Open in editor", "#!/bin/sh\ngedit \"$@\"\n"},
      {Data() / "nautilus/scripts/Undo last Quillon rename/Inner", "#!/bin/sh\n"},
      {Data() / "nemo/actions/mine.nemo_action", "[Nemo Action]\nName=Mine\nExec=mine %F\n"},
      {Data() / "kio/servicemenus/mine.desktop", "[Desktop Entry]\nType=Service\n"},
      {Config() / "caja/scripts/Quillon...", "#!/bin/sh\necho my own\n"},
      {Config() / "Thunar/uca.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<name>Mine</name>\n"
       "\t<unique-id>1-2</unique-id>\n\t<command>mine %f</command>\n</action>\n</actions>\n"},
  };
  // Creates the parents as well, so all five folders that the install writes to exist before the
  // first snapshot. The comparison at the end can then be exact, with no folders left over from
  // installing.
  for (const auto& [path, content] : user_files) {
    fs::create_directories(path.parent_path());
    WriteFile(path.string(), content);
  }
  const auto before = Snapshot(Home());

  const auto installed = shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  // A file under our name with content that is not ours is neither overwritten nor removed later,
  // and the report has to say so, as the user gets no entry there.
  EXPECT_EQ(ReadFile((Config() / "caja/scripts/Quillon...").string()), "#!/bin/sh\necho my own\n");
  EXPECT_THAT(installed, ::testing::Contains(HasSubstr("left alone")));
  // Ours are added after the user's actions, which keep their place in the menu.
  EXPECT_THAT(Ids(ReadFile(Uca())), ElementsAre("1-2", kRenameId, kUndoId));

  shellmenu::UninstallFileManagerEntries();
  EXPECT_EQ(Snapshot(Home()), before);
}

TEST_F(FileManagerHooksTest, UninstallWithNothingInstalledDoesNothing) {
  const auto before = Snapshot(Home());
  EXPECT_THAT(shellmenu::UninstallFileManagerEntries(), ::testing::IsEmpty());
  EXPECT_EQ(Snapshot(Home()), before);

  shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  shellmenu::UninstallFileManagerEntries();
  // Compared with this state rather than with the one before installing, because folders made by
  // the install may remain; the second uninstall must find nothing more to do.
  const auto after_first = Snapshot(Home());
  EXPECT_THAT(shellmenu::UninstallFileManagerEntries(), ::testing::IsEmpty());
  EXPECT_EQ(Snapshot(Home()), after_first);
}

// A uca.xml as the user left it, the pieces of it that must come through untouched, and what
// uninstalling leaves when that cannot be the same bytes (an empty root gets a body on install).
struct UserUca {
  // The pieces are listed in file order, since the test searches for each from where the one
  // before was found. With no after_uninstall, the file must return to exactly the bytes of xml.
  const char* what;
  std::string xml;
  std::vector<std::string> user_ids, kept_pieces;
  std::optional<std::string> after_uninstall = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the raw bytes of the struct.
void PrintTo(const UserUca& uca, std::ostream* os) { *os << uca.what; }

// The fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ThunarMergeTest : public FileManagerHooksTest,
                        public ::testing::WithParamInterface<UserUca> {};

TEST_P(ThunarMergeTest, KeepsTheUserActionsAndRemovesOnlyOurs) {
  const UserUca& uca = GetParam();
  fs::create_directories(Config() / "Thunar");
  WriteFile(Uca(), uca.xml);

  shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  const std::string installed = ReadFile(Uca());
  EXPECT_THAT(Ids(installed), ElementsAreArray(With(uca.user_ids, {kRenameId, kUndoId})));
  // Carried from piece to piece, so the search only moves forward: a piece that survived but now
  // stands before its predecessor is reported as moved.
  std::size_t at = 0;
  for (const std::string& piece : uca.kept_pieces) {
    at = installed.find(piece, at);
    ASSERT_NE(at, std::string::npos) << "lost or moved: " << piece << "\nin:\n" << installed;
  }

  shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  // Compares bytes, not just ids, so blank lines or indentation that grew with each install would
  // fail.
  EXPECT_EQ(ReadFile(Uca()), installed);

  shellmenu::UninstallFileManagerEntries();
  EXPECT_EQ(ReadFile(Uca()), uca.after_uninstall.value_or(uca.xml));
}

const std::string kThunarAction1 =
    "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<submenu></submenu>\n\t<unique-id>1671863021510925-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n\t<range></range>\n"
    "\t<patterns>*</patterns>\n\t<startup-notify/>\n\t<directories/>\n</action>\n";
// The &quot; in text could equally be a plain quote in XML, so parsing the file and writing it
// anew might change it. The search for the exact piece demands that the user's bytes are copied,
// not regenerated.
const std::string kThunarAction2 =
    "<action>\n\t<icon></icon>\n\t<name>Copy &quot;path&quot; &amp; more</name>\n"
    "\t<unique-id>1671863021510925-2</unique-id>\n"
    "\t<command>echo -n %f | xclip -selection &quot;clipboard&quot;</command>\n"
    "\t<description></description>\n\t<patterns>*</patterns>\n\t<other-files/>\n</action>\n";
// The string is split after \x96 because a hex escape takes in all hex digits that follow, and the
// two letters f of "ffnen" would count as such. The action also has an id that extends ours, CDATA
// and a translated name.
const std::string kHandAction =
    "<action><name>\xC3\x96"
    "ffnen</name><name xml:lang=\"fr\">Ouvrir ici</name>"
    "<unique-id>shellmenu-quillon-rename-mine</unique-id>"
    "<command><![CDATA[gedit %F && echo \"<done>\"]]></command>"
    "<patterns>*.txt;*.md</patterns><text-files/></action>";

// The cases are named by index, Case0 to Case3, because test names cannot hold the blanks and
// commas of the descriptions. The last two have no actions to keep: their roots must take our
// lines in and stay open with a newline inside afterwards.
INSTANTIATE_TEST_SUITE_P(
    , ThunarMergeTest,
    ::testing::Values(
        UserUca{"as Thunar writes it",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + kThunarAction1 +
                    kThunarAction2 + "</actions>\n",
                {"1671863021510925-1", "1671863021510925-2"},
                {kThunarAction1, kThunarAction2}},
        UserUca{
            "edited by hand, with a byte-order mark and CR LF line ends",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- my actions -->"
            "\r\n<actions>\r\n  " +
                kHandAction + "\r\n  <!-- keep me -->\r\n</actions>\r\n",
            {"shellmenu-quillon-rename-mine"},
            {"\xEF\xBB\xBF<?xml version", "<!-- my actions -->", kHandAction, "<!-- keep me -->"}},
        UserUca{"an empty element",
                "<?xml version=\"1.0\"?>\n<actions/>\n",
                {},
                {},
                "<?xml version=\"1.0\"?>\n<actions>\n</actions>\n"},
        UserUca{"one line without a declaration",
                "<actions></actions>",
                {},
                {},
                "<actions>\n</actions>"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(FileManagerHooksTest, ReinstallReplacesAnOldCopyOfOurActionWhereverItStands) {
  const std::string user1 = "<action><name>One</name><unique-id>1</unique-id></action>\n";
  const std::string user2 = "<action><name>Two</name><unique-id>2</unique-id></action>\n";
  const std::string old_ours =
      "  <action>\n    <name>Quillon...</name>\n    <unique-id>" + kRenameId +
      "</unique-id>\n    <command>'/old/shellmenu' %F</command>\n  </action>\n";
  fs::create_directories(Config() / "Thunar");
  // The old copy stands between two user actions and is indented differently from what the test
  // expects of a new one, so it has to be found by its id and not by its place or layout.
  WriteFile(Uca(), "<actions>\n" + user1 + old_ours + user2 + "</actions>\n");

  shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  const std::string installed = ReadFile(Uca());
  // The old copy is removed and the new one goes to the end; it does not take over the old
  // position.
  EXPECT_THAT(Ids(installed), ElementsAre("1", "2", kRenameId, kUndoId));
  EXPECT_THAT(installed, Not(HasSubstr("/old/shellmenu")));
  // The two user actions must now touch: the old action's indentation and line end go with it, or
  // blank remains would pile up between them.
  EXPECT_THAT(installed, ::testing::StartsWith("<actions>\n" + user1 + user2));

  shellmenu::UninstallFileManagerEntries();
  EXPECT_EQ(ReadFile(Uca()), "<actions>\n" + user1 + user2 + "</actions>\n");
}

TEST_F(FileManagerHooksTest, AMalformedUcaFileStopsEverythingAndIsKept) {
  const std::pair<const char*, std::string> cases[] = {
      {"cut short", "<actions>\n<action><name>x</name>\n"},
      {"another root", "<?xml version=\"1.0\"?>\n<menu><action/></menu>\n"},
      {"mismatched tags", "<actions><action></actoin></actions>"},
      {"not UTF-8", "<actions><action><name>caf\xE9</name></action></actions>"},
      {"text after the root", "<actions></actions>\n<actions></actions>\n"},
  };
  fs::create_directories(Config() / "Thunar");
  for (const auto& [what, xml] : cases) {
    SCOPED_TRACE(what);
    WriteFile(Uca(), xml);
    const auto before = Snapshot(Home());
    // Uninstalling has to refuse as well: without a reliable parse it cannot tell where our
    // actions begin and end.
    for (bool install : {true, false}) {
      try {
        install ? shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu")
                : shellmenu::UninstallFileManagerEntries();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(Uca()));
      }
      // Covers the whole home, so uca.xml has to be checked before any other file manager's
      // entries are written or folders made; otherwise a failed install would leave half of them.
      EXPECT_EQ(Snapshot(Home()), before);
    }
  }
}

TEST_F(FileManagerHooksTest, AFolderThatCannotBeMadeIsReportedByName) {
  fs::create_directories(Data());
  // A plain file at "kio" makes it impossible to create "kio/servicemenus" below it, even for
  // root, whom a folder without write permission would not stop.
  WriteFile((Data() / "kio").string(), "a file where a folder should be");
  try {
    shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr((Data() / "kio/servicemenus").string()));
  }
}

TEST_F(FileManagerHooksTest, RefusesAHostPathNoMenuFileCanHold) {
  // In turn: an empty path, one that is not absolute, one with a newline, which would break a
  // line-based entry, and one with a byte that is not UTF-8, which an XML file declared as such
  // cannot hold.
  for (const std::string host : {"", "shellmenu", "/opt/bin/shell\nmenu", "/opt/\xFF/shellmenu"}) {
    // std::invalid_argument is not a std::runtime_error, so a caller can tell a bad path from the
    // file errors of the tests above.
    EXPECT_THROW(shellmenu::InstallFileManagerEntries(host), std::invalid_argument) << host;
  }
  EXPECT_EQ(Snapshot(Home()).count(".config/Thunar"), 0u);
}

}  // namespace

namespace {

// The value a Python source assigns to a name, as Python itself reads the file.
std::string PythonValue(const fs::path& source, const std::string& name) {
  // The source is parsed but not run, so the module's imports need not be installed. Only
  // assignments at the top level are seen, and the value must be a literal. A name that is missing
  // gives an empty string, and one assigned twice gives both values joined.
  const auto result = testing_support::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import ast, sys\n"
       "for node in ast.parse(open(sys.argv[1], encoding='utf-8').read()).body:\n"
       "    target = node.targets[0] if isinstance(node, ast.Assign) else None\n"
       "    if isinstance(target, ast.Name) and target.id == sys.argv[2]:\n"
       "        sys.stdout.write(node.value.value)\n",
       source.string(), name});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

TEST_F(FileManagerHooksTest, ABindingGetsTheAdapterInPlaceOfItsEntries) {
  const std::string host = StubHost();
  const fs::path nemo_adapter = Data() / "nemo-python/extensions/quillon_extension.py";
  const fs::path thunar_adapter = Data() / "thunarx-python/extensions/quillon_extension.py";
  const fs::path core = Data() / "brindlework/shellmenu/quillon_menu.py";

  shellmenu::InstallFileManagerEntries(host);  // no binding yet: the entries
  shellmenu::MenuSupport support;
  support.python_bindings = {"Nemo", "Thunar"};
  // The second install has to move from entries to adapters by itself: it writes the adapters for
  // the two bindings and clears away the entries that the first install left for the same
  // managers.
  shellmenu::InstallFileManagerEntries(host, support);
  EXPECT_EQ(PythonValue(nemo_adapter, "BINDING"), "Nemo");
  EXPECT_EQ(PythonValue(thunar_adapter, "BINDING"), "Thunarx");
  // Python has undone its own string quoting by now, so this compares the real path, with its
  // quotes, backslash and dollar sign.
  EXPECT_EQ(PythonValue(nemo_adapter, "HOST"), host) << "a path that needs every quoting";
  EXPECT_EQ(PythonValue(nemo_adapter, "CORE"), core.string());
  EXPECT_TRUE(fs::exists(core));
  // The folder itself may stay, as long as it is empty; uca.xml by contrast is a file and has to
  // go, since Thunar would still read it.
  EXPECT_THAT(testing_support::ListFolder((Data() / "nemo/actions").string()), ::testing::IsEmpty())
      << "one menu, not two";
  EXPECT_FALSE(fs::exists(Uca())) << "the file the entries made held nothing else";
  EXPECT_TRUE(fs::exists(Data() / "nautilus/scripts/Quillon...")) << "no binding there";
  EXPECT_FALSE(fs::exists(Data() / "caja-python/extensions/quillon_extension.py"));

  // The package brings Nemo's adapter: the user's own goes, and no entries come back.
  support.system_adapters = {"Nemo"};
  // Nemo is now named both as having a binding and as served by the system. The latter wins over
  // the user's own adapter, and the binding still keeps the plain entries away.
  shellmenu::InstallFileManagerEntries(host, support);
  EXPECT_FALSE(fs::exists(nemo_adapter));
  EXPECT_THAT(testing_support::ListFolder((Data() / "nemo/actions").string()),
              ::testing::IsEmpty());
  EXPECT_TRUE(fs::exists(thunar_adapter));

  // A binding removed again: its entries come back, and the core goes with the last adapter.
  shellmenu::InstallFileManagerEntries(host);
  EXPECT_FALSE(fs::exists(thunar_adapter));
  EXPECT_FALSE(fs::exists(core));
  EXPECT_THAT(Ids(ReadFile(Uca())), ElementsAre(kRenameId, kUndoId));

  shellmenu::InstallFileManagerEntries(host, {{"GNOME Files", "Caja"}, {}});
  shellmenu::UninstallFileManagerEntries();
  // Uninstalling is told nothing of the bindings, so it has to find adapters, core and plain
  // entries by itself. Empty folders may remain, but a single file fails the test with its name.
  for (const auto& [name, content] : Snapshot(Home()))
    EXPECT_EQ(content, "<folder>") << name << " is left";
}

}  // namespace

namespace {

// A user without a uca.xml of their own sees the system's custom actions; ours must not hide them
// while installed, nor leave a file that hides them once uninstalled.
TEST_F(FileManagerHooksTest, ThunarKeepsTheSystemsActions) {
  const std::string system =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<name>Open Terminal "
      "Here</name>\n\t<unique-id>1-1</unique-id>\n\t<command>term %f</command>\n</action>\n"
      "</actions>\n";
  // system_config_ is what XDG_CONFIG_DIRS names for the fixture, so this file plays the one the
  // distribution installs.
  fs::create_directories(system_config_.path() / "Thunar");
  WriteFile(system_config_ / "Thunar/uca.xml", system);
  shellmenu::InstallFileManagerEntries("/opt/suite/bin/shellmenu");
  // With a file of the user's own in place Thunar no longer reads the system's, so the install has
  // to start from a copy of it and add ours behind.
  EXPECT_THAT(Ids(ReadFile(Uca())), ElementsAre("1-1", kRenameId, kUndoId));
  // Taking our two actions out leaves just the copied ones. Here the file is deleted, whereas a
  // uca.xml that the user had before is put back, as ThunarMergeTest checks.
  shellmenu::UninstallFileManagerEntries();
  EXPECT_FALSE(fs::exists(Uca()))
      << "a file of nothing but the system's actions hides changes to them";
}

}  // namespace
