// Drives the built reg program and checks what it prints and what it leaves in the registry.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/DatabasePath.h"
#include "platform/registry/WinReg.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ScopedUserHome;
using testing_support::WriteFile;

// A literal's bytes with the nulls written in it, without the one C++ adds.
template <std::size_t N>
std::string Lit(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// An exported file as a reader of the format takes it: UTF-16LE behind its byte order mark,
// decoded by the C library's converter, its CR LF line ends as LF; "<not UTF-16>" otherwise.
std::string ReadExport(const std::string& file) {
  std::string bytes = ReadFile(file);
  if (!bytes.starts_with("\xFF\xFE")) return "<not UTF-16>";
  iconv_t convert = iconv_open("UTF-8", "UTF-16LE");
  std::string out(bytes.size() * 2, '\0');
  char* in = bytes.data() + 2;
  std::size_t in_left = bytes.size() - 2, out_left = out.size();
  char* to = out.data();
  const std::size_t done = iconv(convert, &in, &in_left, &to, &out_left);
  iconv_close(convert);
  if (done == static_cast<std::size_t>(-1)) return "<not UTF-16>";
  out.resize(out.size() - out_left);
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text += out[i];
  return text;
}

// A file as Windows' editor writes it: UTF-16LE behind its byte order mark. Each char16_t is one
// code unit, so that a lone surrogate can be written too.
std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xff\xfe";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

ProcessResult Reg(const std::vector<std::string>& args, const std::string& input = "") {
  return testing_support::RunProgram(testing_support::ProgramPath("reg"), args, input);
}

void Set(HKEY root, const char* path, const char* name, DWORD type, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The value's type and bytes as "type:bytes", or "missing".
std::string Get(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "missing";
  DWORD type = 0, size = 0;
  std::string result = "missing";
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string data(size, '\0');
    RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    result = std::to_string(type) + ":" + data;
  }
  RegCloseKey(key);
  return result;
}

bool KeyExists(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Every key and value below key, one line each, in enumeration order.
void Dump(HKEY key, const std::string& name, std::vector<std::string>& out) {
  out.push_back("[" + name + "]");
  char value_name[512];
  BYTE data[4096];
  for (DWORD i = 0;; ++i) {
    DWORD name_size = sizeof value_name, data_size = sizeof data, type = 0;
    if (RegEnumValueA(key, i, value_name, &name_size, nullptr, &type, data, &data_size) !=
        ERROR_SUCCESS)
      break;
    out.push_back(std::string(value_name, name_size) + "=" + std::to_string(type) + ":" +
                  std::string(reinterpret_cast<char*>(data), data_size));
  }
  char sub[512];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof sub;
    if (RegEnumKeyExA(key, i, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, sub, 0, KEY_READ, &child), ERROR_SUCCESS);
    Dump(child, name + "\\" + std::string(sub, size), out);
    RegCloseKey(child);
  }
}

std::vector<std::string> Dump(HKEY root) {
  std::vector<std::string> out;
  Dump(root, "", out);
  return out;
}

// Limits the size of the files this process and the programs it starts write, while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    handler_ = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
};

class RegToolTest : public ::testing::Test {
 protected:
  ScopedUserHome home_;
};

TEST_F(RegToolTest, QueryPrintsValuesThenSubKeys) {
  Set(HKEY_CURRENT_USER, "Software\\App", "", REG_SZ, Lit("main\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Count", REG_DWORD, Lit("\x1a\0\0\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Blob", REG_BINARY, Lit("\x01\xab\x00"));
  Set(HKEY_CURRENT_USER, "Software\\App", "List", REG_MULTI_SZ, Lit("a\0b c\0\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Path", REG_EXPAND_SZ, Lit("%HOME%\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Quad", REG_QWORD, Lit("\x01\0\0\0\0\0\0\x80"));
  Set(HKEY_CURRENT_USER, "Software\\App\\Sub", "Inner", REG_SZ, Lit("x\0"));
  Set(HKEY_CURRENT_USER, "Software\\App\\Other", "Deep", REG_SZ, Lit("y\0"));

  const std::string values =
      "    (Default)    REG_SZ    main\n"
      "    Blob    REG_BINARY    01AB00\n"
      "    Count    REG_DWORD    0x1a\n"
      "    List    REG_MULTI_SZ    a\\0b c\n"
      "    Path    REG_EXPAND_SZ    %HOME%\n"
      "    Quad    REG_QWORD    0x8000000000000001\n";
  ProcessResult r = Reg({"query", "HKCU\\Software\\App"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\App\n" + values +
                       "\n"
                       "HKEY_CURRENT_USER\\Software\\App\\Other\n"
                       "HKEY_CURRENT_USER\\Software\\App\\Sub\n");
  EXPECT_EQ(r.err, "");

  r = Reg({"QUERY", "hkey_current_user\\Software\\App", "-S"});
  EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\App\n" + values +
                       "\n"
                       "HKEY_CURRENT_USER\\Software\\App\\Other\n"
                       "    Deep    REG_SZ    y\n"
                       "\n"
                       "HKEY_CURRENT_USER\\Software\\App\\Sub\n"
                       "    Inner    REG_SZ    x\n"
                       "\n");

  r = Reg({"query", "HKCU\\Software\\App", "/V", "count"});
  EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\App\n    Count    REG_DWORD    0x1a\n\n");
  r = Reg({"query", "HKCU\\Software\\App\\Sub", "/ve"});
  EXPECT_EQ(
      r.out,
      "\nHKEY_CURRENT_USER\\Software\\App\\Sub\n    (Default)    REG_SZ    (value not set)\n\n");
}

// Stored names and data reach a terminal with their control characters escaped, so that they
// cannot drive it, and a pipe or a file with their exact bytes.
TEST_F(RegToolTest, QueryEscapesControlCharactersOnATerminalOnly) {
  Set(HKEY_CURRENT_USER, "Software\\App\\evil\x1b[2J", "title\x1b]0;pwned\x07", REG_SZ,
      Lit("line\nbreak\x9b\0"));
  const std::string reg = testing_support::ProgramPath("reg");
  const struct {
    std::vector<std::string> args;
    std::string raw, shown;
  } cases[] = {
      {{"query", "HKCU\\Software\\App"},
       "HKEY_CURRENT_USER\\Software\\App\\evil\x1b[2J\n",
       "HKEY_CURRENT_USER\\Software\\App\\evil\\x1b[2J\n"},
      {{"query", "HKCU\\Software\\App", "/s"},
       "    title\x1b]0;pwned\x07    REG_SZ    line\nbreak\x9b\n",
       "    title\\x1b]0;pwned\\x07    REG_SZ    line\\x0abreak\x9b\n"},
      {{"query", "HKCU\\Software\\App\\evil\x1b[2J", "/ve"},
       "HKEY_CURRENT_USER\\Software\\App\\evil\x1b[2J\n",
       "HKEY_CURRENT_USER\\Software\\App\\evil\\x1b[2J\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProcessResult piped = testing_support::RunProgram(reg, c.args);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_THAT(piped.out, HasSubstr(c.raw));
    const ProcessResult shown = testing_support::RunProgramOnTerminal(reg, c.args);
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_THAT(shown.out, HasSubstr(c.shown));
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
  }
}

TEST_F(RegToolTest, FailuresPrintOneErrorLineAndExitWithOne) {
  Set(HKEY_CURRENT_USER, "Software\\App", "v", REG_SZ, Lit("x\0"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const char* kNotFound =
      "ERROR: The system was unable to find the specified registry key or value.\n";
  const char* kSyntax = "ERROR: Invalid syntax.\n";
  const Case cases[] = {
      {{"query", "HKCU\\Software\\Missing"}, kNotFound},
      {{"query", "HKCU\\Software\\App", "/v", "missing"}, kNotFound},
      {{"delete", "HKCU\\Software\\App", "/v", "missing", "/f"}, kNotFound},
      {{"delete", "HKCU\\Software\\Missing", "/f"}, kNotFound},
      {{"export", "HKCU\\Software\\Missing", home_.dir() / "x.reg"}, kNotFound},
      {{"query", "HKXX\\Software"}, "ERROR: Invalid key name.\n"},
      {{"delete", "HKCU", "/f"}, "ERROR: Invalid key name.\n"},
      {{}, kSyntax},
      {{"frobnicate"}, kSyntax},
      {{"query"}, kSyntax},
      {{"query", "HKCU\\Software", "/q"}, kSyntax},
      {{"query", "HKCU\\Software", "/v", "a", "/ve"}, kSyntax},
      {{"add", "HKCU\\Software\\App", "/v"}, kSyntax},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_WRONG"}, kSyntax},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_DWORD", "/d", "12x"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_DWORD", "/d", "1a"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_BINARY", "/d", "0g"},
       "ERROR: Invalid syntax. Specify valid hexadecimal data for '/d'.\n"},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_QWORD", "/d", "18446744073709551616"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_MULTI_SZ", "/s", "ab", "/d", "x"},
       kSyntax},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/t", "REG_MULTI_SZ", "/s", "", "/d", "x"},
       kSyntax},
      {{"add", "HKCU\\Software\\App", "/v", "n", "/s", "#", "/d", "x"}, kSyntax},
      {{"add", "HKCU\\Software\\" + std::string(256, 'k')},
       "ERROR: Invalid key name. The key name \"" + std::string(40, 'k') +
           "...\" has 256 characters; a key name has at most 255.\n"},
      {{"add", "HKCU\\Software\\App", "/v", std::string(16384, 'n'), "/f"},
       "ERROR: Invalid value name. The value name \"" + std::string(40, 'n') +
           "...\" has 16384 characters; a value name has at most 16383.\n"},
      {{"import", home_.dir() / "no-such.reg"},
       "ERROR: Error opening the file. There may be a disk or file system error.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args).substr(0, 200));
    const ProcessResult r = Reg(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.error);
  }
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", "n"), "missing");
  EXPECT_EQ(Dump(HKEY_CURRENT_USER),
            (std::vector<std::string>{"[]", "[\\Software]", "[\\Software\\App]", Lit("v=1:x\0")}));
}

TEST_F(RegToolTest, AddConvertsDataByType) {
  struct Case {
    std::vector<std::string> switches;
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {{"/v", "Plain", "/d", "some text"}, "Plain", Lit("1:some text\0")},
      {{"/v", "Empty"}, "Empty", Lit("1:\0")},
      {{"/ve", "/d", "default"}, "", Lit("1:default\0")},
      {{"-V", "Exp", "-T", "reg_expand_sz", "-D", "%HOME%/x"}, "Exp", Lit("2:%HOME%/x\0")},
      {{"/v", "Dec", "/t", "REG_DWORD", "/d", "4294967295"}, "Dec", Lit("4:\xff\xff\xff\xff")},
      {{"/v", "Hex", "/t", "REG_DWORD", "/d", "0x1A"}, "Hex", Lit("4:\x1a\0\0\0")},
      {{"/v", "HexMixed", "/t", "REG_DWORD", "/d", "0XfF"}, "HexMixed", Lit("4:\xff\0\0\0")},
      {{"/v", "Bin", "/t", "REG_BINARY", "/d", "abc"}, "Bin", Lit("3:\x0a\xbc")},
      {{"/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "one\\0two"}, "Multi", Lit("7:one\0two\0\0")},
      {{"/v", "Sep", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "one#two\\0"},
       "Sep",
       Lit("7:one\0two\\0\0\0")},
      {{"/v", "SepWide", "/t", "REG_MULTI_SZ", "/S", "§", "/d", "a§b"},
       "SepWide",
       Lit("7:a\0b\0\0")},
      {{"/v", "Quad", "/t", "REG_QWORD", "/d", "0x1122334455667788"},
       "Quad",
       Lit("11:\x88\x77\x66\x55\x44\x33\x22\x11")},
      {{"/v", "QuadMax", "/t", "reg_qword", "/d", "18446744073709551615"},
       "QuadMax",
       "11:" + std::string(8, '\xff')},
      {{"/v", "QuadZero", "/t", "REG_QWORD"}, "QuadZero", "11:" + std::string(8, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"add", "HKCU\\Software\\Added"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const ProcessResult r = Reg(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Added", c.name), c.stored);
  }
  // A key alone; forced, with an empty default value, which replaces one there was.
  EXPECT_EQ(Reg({"add", "HKLM\\Software\\Only\\Key"}).exit_code, 0);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Only\\Key"));
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Only\\Key", ""), "missing");
  EXPECT_EQ(Reg({"add", "HKLM\\Software\\Forced", "/f"}).exit_code, 0);
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Forced", ""), Lit("1:\0"));
  Set(HKEY_LOCAL_MACHINE, "Software\\Only\\Key", "", REG_DWORD, Lit("\1\0\0\0"));
  EXPECT_EQ(Reg({"add", "HKLM\\Software\\Only\\Key", "/F"}).exit_code, 0);
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Only\\Key", ""), Lit("1:\0"));
}

TEST_F(RegToolTest, ExistingValuesAndKeysNeedAYesOrForce) {
  Set(HKEY_CURRENT_USER, "Software\\App", "Name", REG_SZ, Lit("old\0"));
  Set(HKEY_CURRENT_USER, "Software\\App\\Sub", "x", REG_SZ, Lit("1\0"));
  const std::vector<std::string> add{"add", "HKCU\\Software\\App", "/v", "Name", "/d", "new"};

  ProcessResult r = Reg(add, "no\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, StartsWith("Value Name exists, overwrite(Yes/No)?"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", "Name"), Lit("1:old\0"));
  EXPECT_EQ(Reg(add).exit_code, 1);  // no answer at all
  r = Reg(add, "Y\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("The operation completed successfully."));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", "Name"), Lit("1:new\0"));
  r = Reg({"add", "HKCU\\Software\\App", "/v", "Name", "/d", "forced", "/F"});
  EXPECT_EQ(r.out, "The operation completed successfully.\n");

  const std::vector<std::string> delete_value{"delete", "HKCU\\Software\\App", "/v", "name"};
  r = Reg(delete_value, "n\n");
  EXPECT_THAT(r.out, StartsWith("Delete the registry value name (Yes/No)?"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", "Name"), Lit("1:forced\0"));
  EXPECT_EQ(Reg(delete_value, "yes\n").exit_code, 0);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", "Name"), "missing");

  const std::vector<std::string> delete_key{"delete", "hkcu\\software\\app"};
  r = Reg(delete_key, "nope\n");
  EXPECT_THAT(r.out, StartsWith("Permanently delete the registry key "
                                "HKEY_CURRENT_USER\\software\\app (Yes/No)?"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\App\\Sub"));
  r = Reg({"delete", "hkcu\\software\\app", "-f"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "The operation completed successfully.\n");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\App"));
}

TEST_F(RegToolTest, DeleteAllValuesKeepsSubKeys) {
  Set(HKEY_CURRENT_USER, "Software\\App", "a", REG_SZ, Lit("1\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "", REG_SZ, Lit("2\0"));
  Set(HKEY_CURRENT_USER, "Software\\App\\Sub", "b", REG_SZ, Lit("3\0"));
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\App", "/va", "/f"}).exit_code, 0);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", "a"), "missing");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App", ""), "missing");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\App\\Sub", "b"), Lit("1:3\0"));
}

TEST_F(RegToolTest, ReadOnlyRegistryIsReportedAsAccessDenied) {
  Set(HKEY_CURRENT_USER, "Software\\App", "a", REG_SZ, Lit("1\0"));
  ASSERT_EQ(chmod(registry::DatabasePath().c_str(), 0400), 0);
  const ProcessResult r = Reg({"add", "HKCU\\Software\\App", "/v", "a", "/d", "2", "/f"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ERROR: Access is denied. " +
                       registry::ReadOnlyDatabaseMessage(registry::DatabasePath()) + "\n");
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\App"}).exit_code, 0);
}

// A database on a read-only file system is read as it is, and a write says why it is refused.
TEST_F(RegToolTest, ADatabaseOnAReadOnlyFileSystemIsReadAndAWriteSaysItIsReadOnly) {
  Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ramtide", "Tim", REG_SZ, Lit("700\0"));
  const std::string folder = registry::DatabasePath().substr(0, registry::DatabasePath().rfind('/'));
  const testing_support::ReadOnlyMount mount(folder);
  if (!mount.Mounted()) GTEST_SKIP() << mount.Why();
  const ProcessResult query = Reg({"query", "HKLM\\SOFTWARE\\Ramtide", "/v", "Tim"});
  EXPECT_EQ(query.exit_code, 0) << query.err;
  EXPECT_THAT(query.out, HasSubstr("Tim    REG_SZ    700"));
  const ProcessResult add = Reg({"add", "HKLM\\SOFTWARE\\Ramtide", "/v", "Tim", "/d", "9", "/f"});
  EXPECT_EQ(add.exit_code, 1);
  EXPECT_EQ(add.err, "ERROR: Access is denied. " +
                         registry::ReadOnlyDatabaseMessage(registry::DatabasePath()) + "\n");
}

TEST_F(RegToolTest, ExportWritesTheEditorFormat) {
  std::string blob;
  for (int i = 0; i < 30; ++i) blob += static_cast<char>(i);
  Set(HKEY_CURRENT_USER, "Software\\App", "", REG_SZ, Lit("top\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Quote \"q\"", REG_SZ, Lit("C:\\dir \"x\"\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Settings", REG_BINARY, blob);
  Set(HKEY_CURRENT_USER, "Software\\App", "Num", REG_DWORD, Lit("\x1a\0\0\0"));
  Set(HKEY_CURRENT_USER, "Software\\App", "Lines", REG_SZ, Lit("a\nb\0"));
  Set(HKEY_CURRENT_USER, "Software\\App\\Sub", "Exp", REG_EXPAND_SZ, Lit("%A%\0"));
  const std::string file = home_.dir() / "app.reg";
  ProcessResult r = Reg({"export", "HKCU\\Software\\App", file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "The operation completed successfully.\n");
  const std::string exported =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App]\n"
      "@=\"top\"\n"
      "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
      "\"Num\"=dword:0000001a\n"
      "\"Quote \\\"q\\\"\"=\"C:\\\\dir \\\"x\\\"\"\n"
      "\"Settings\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
      "  15,16,17,18,19,1a,1b,1c,1d\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Sub]\n"
      "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\n"
      "\n";
  // As the format's readers take a version 5 file: UTF-16LE behind a byte order mark, CR LF.
  EXPECT_TRUE(ReadFile(file).starts_with("\xFF\xFEW\0i\0n\0"));
  EXPECT_EQ(ReadExport(file), exported);
  // UTF-8, when asked for.
  ASSERT_EQ(Reg({"export", "HKCU\\Software\\App", file, "/y", "/utf8"}).exit_code, 0);
  EXPECT_EQ(ReadFile(file), exported);

  // An existing file is kept unless the user agrees, or /y.
  WriteFile(file, "keep");
  r = Reg({"export", "HKCU\\Software\\App", file}, "n\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, StartsWith("File " + file + " already exists. Overwrite (Yes/No)?"));
  EXPECT_EQ(ReadFile(file), "keep");
  EXPECT_EQ(Reg({"export", "HKCU\\Software\\App", file, "/Y"}).exit_code, 0);
  EXPECT_THAT(ReadExport(file), StartsWith("Windows Registry Editor Version 5.00\n"));
}

TEST_F(RegToolTest, ExportThenImportRestoresEveryTypeInAFreshRegistry) {
  std::string long_blob;
  for (int i = 0; i < 300; ++i) long_blob += static_cast<char>(i * 7);
  const struct {
    const char* name;
    DWORD type;
    std::string data;
  } values[] = {
      {"", REG_SZ, Lit("default\0")},
      {"Text", REG_SZ, Lit("Grüße \"quoted\" C:\\path\0")},
      {"Empty", REG_SZ, ""},
      {"NoNull", REG_SZ, "abc"},
      {"Inner\\Null", REG_SZ, Lit("a\0b\0")},
      {"Broken", REG_SZ, Lit("bad\xff\xfe\0")},
      {"NotSequences", REG_SZ, Lit("\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82\0")},
      {"Astral", REG_EXPAND_SZ, Lit("\xf0\x9f\x8e\x89 \xf4\x8f\xbf\xbf\0")},
      {"Lines", REG_SZ, Lit("one\r\ntwo\0")},
      {"Expand", REG_EXPAND_SZ, Lit("%HOME%/日本\0")},
      {"Multi", REG_MULTI_SZ, Lit("α\0β γ\0\0")},
      {"Binary", REG_BINARY, long_blob},
      {"Number", REG_DWORD, Lit("\x78\x56\x34\x12")},
      {"ShortNumber", REG_DWORD, Lit("\x01\x02")},
      {"None", REG_NONE, ""},
      {"Quad", 11, Lit("\x01\0\0\0\0\0\0\x80")},
  };
  for (const auto& v : values) Set(HKEY_CURRENT_USER, "Software\\Round", v.name, v.type, v.data);
  Set(HKEY_CURRENT_USER, "Software\\Round\\Ünïcode Key\\Deeper", "x", REG_DWORD, Lit("\0\0\0\0"));
  Set(HKEY_CURRENT_USER, "Software\\Round\\Untyped", nullptr, REG_NONE, "");
  HKEY empty = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Round\\Empty", 0, nullptr, 0, KEY_READ,
                            nullptr, &empty, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(empty);
  const auto before = Dump(HKEY_CURRENT_USER);
  const std::string file = home_.dir() / "round.reg";
  ASSERT_EQ(Reg({"export", "HKCU\\Software\\Round", file}).exit_code, 0);

  ScopedUserHome fresh;
  ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Round"));
  const ProcessResult r = Reg({"import", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "The operation completed successfully.\n");
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), before);
}

// A line break in a name would make the exported file say something else: a key named
// "x]\n[HKEY_CURRENT_USER]\n..." would re-import values into other keys. Such an export is refused
// before anything is written, and an existing file is left as it was.
TEST_F(RegToolTest, ExportRefusesNamesWithLineBreaksAndWritesNothing) {
  struct Case {
    const char* key;    // below HKCU\Software\Case
    const char* value;  // in that key
    const char* shown;  // the name the message gives
  };
  const Case cases[] = {
      {"x]\n[HKEY_CURRENT_USER]\n\"Evil\"=\"1\"\n[HKEY_CURRENT_USER", "v",
       "HKEY_CURRENT_USER\\Software\\Case\\x]\\n[HKEY_CURRENT_USER]\\n\"Evil\"=\"1\"\\n"
       "[HKEY_CURRENT_USER"},
      {"carriage\rreturn", "v", "HKEY_CURRENT_USER\\Software\\Case\\carriage\\rreturn"},
      {"Fine", "line\nbreak", "line\\nbreak"},
      {"Fine", "carriage\rreturn", "carriage\\rreturn"},
  };
  const std::string folder = home_.dir() / "out";
  std::filesystem::create_directory(folder);
  const std::string existing = folder + "/existing.reg", missing = folder + "/missing.reg";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.key) + " / " + c.value));
    Set(HKEY_CURRENT_USER, "Software\\Case", "before", REG_SZ, Lit("1\0"));
    Set(HKEY_CURRENT_USER, (std::string("Software\\Case\\") + c.key).c_str(), c.value, REG_SZ,
        Lit("1\0"));
    WriteFile(existing, "keep");
    for (const std::string& file : {existing, missing}) {
      const ProcessResult r = Reg({"export", "HKCU\\Software\\Case", file, "/y"});
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, StartsWith("ERROR: "));
      EXPECT_THAT(r.err, HasSubstr(std::string("\"") + c.shown + "\""));
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    EXPECT_EQ(ReadFile(existing), "keep");
    EXPECT_THAT(testing_support::ListFolder(folder), ::testing::ElementsAre("existing.reg"));
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(software, "Case"), ERROR_SUCCESS);
    RegCloseKey(software);
  }
}

// A name that is not UTF-8 (a file name's bytes) travels in the UTF-16 form, in which it comes
// back exactly; a UTF-8 file cannot hold it, since its reader takes such bytes as 8-bit text.
TEST_F(RegToolTest, NamesThatAreNotUtf8ExportOnlyAsUtf16) {
  for (const char* key : {"Caf\xe9", "Plain"})
    Set(HKEY_CURRENT_USER, (std::string("Software\\Bytes\\") + key).c_str(),
        std::string(key) == "Plain" ? "na\xefve" : "v", REG_SZ, Lit("x\0"));
  const auto before = Dump(HKEY_CURRENT_USER);
  const std::string file = home_.dir() / "bytes.reg";
  for (const char* key : {"HKCU\\Software\\Bytes\\Caf\xe9", "HKCU\\Software\\Bytes\\Plain"}) {
    SCOPED_TRACE(key);
    const ProcessResult r = Reg({"export", key, file, "/y", "/utf8"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("is not UTF-8 text, which a /utf8 file cannot hold"));
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  ASSERT_EQ(Reg({"export", "HKCU\\Software\\Bytes", file}).exit_code, 0);
  ScopedUserHome fresh;
  const ProcessResult r = Reg({"import", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), before);
}

// Brackets are ordinary characters of a name: a section runs to the last "]" of its line.
TEST_F(RegToolTest, BracketsInNamesSurviveExportAndImport) {
  for (const char* key : {"a]b", "]", "[x]", "x] ; y]", "end]"})
    Set(HKEY_CURRENT_USER, (std::string("Software\\Brackets\\") + key).c_str(), "[v]", REG_SZ,
        Lit("[d]\0"));
  const auto before = Dump(HKEY_CURRENT_USER);
  const std::string file = home_.dir() / "brackets.reg";
  ASSERT_EQ(Reg({"export", "HKCU\\Software\\Brackets", file}).exit_code, 0);
  EXPECT_THAT(ReadExport(file), HasSubstr("\n[HKEY_CURRENT_USER\\Software\\Brackets\\x] ; y]]\n"));

  ScopedUserHome fresh;
  const ProcessResult r = Reg({"import", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), before);
}

// The file is replaced whole: its mode stays, a link to it stays a link, nothing else is left.
TEST_F(RegToolTest, ExportReplacesAFileWholeThroughItsLink) {
  Set(HKEY_CURRENT_USER, "Software\\App", "v", REG_SZ, Lit("1\0"));
  const std::string folder = home_.dir() / "out";
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/app.reg", link = folder + "/link.reg";
  WriteFile(file, "old content that is longer than the new one would be, to see no tail of it" +
                      std::string(4096, 'x'));
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  std::filesystem::create_symlink("app.reg", link);

  const ProcessResult r = Reg({"export", "HKCU\\Software\\App", link, "/y"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadExport(file),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\App]\n\"v\"=\"1\"\n\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_THAT(testing_support::ListFolder(folder), ::testing::ElementsAre("app.reg", "link.reg"));
}

// A write that fails half way (here the file size limit, which the program inherits) leaves an
// existing file as it was and creates none.
TEST_F(RegToolTest, ExportThatFailsWhileWritingLeavesNoHalfFile) {
  Set(HKEY_CURRENT_USER, "Software\\Big", "Blob", REG_BINARY, std::string(100000, '\x5a'));
  const std::string folder = home_.dir() / "out";
  std::filesystem::create_directory(folder);
  const std::string existing = folder + "/existing.reg";
  WriteFile(existing, "keep");
  for (const std::string& file : {existing, folder + "/missing.reg"}) {
    SCOPED_TRACE(file);
    ProcessResult r;
    {
      FileSizeLimit limit(64 * 1024);
      r = Reg({"export", "HKCU\\Software\\Big", file, "/y"});
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "ERROR: Error opening the file. There may be a disk or file system error.\n");
    EXPECT_TRUE(ReadFile(existing) == "keep") << "the existing file was changed";
    EXPECT_THAT(testing_support::ListFolder(folder), ::testing::ElementsAre("existing.reg"));
  }
}

TEST_F(RegToolTest, ImportDeletesAndReadsEveryEncoding) {
  Set(HKEY_CURRENT_USER, "Software\\Old\\Child", "x", REG_SZ, Lit("1\0"));
  Set(HKEY_CURRENT_USER, "Software\\Keep", "gone", REG_SZ, Lit("1\0"));
  Set(HKEY_CURRENT_USER, "Software\\Keep", "stays", REG_SZ, Lit("1\0"));
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
      "\r\n"
      "[HKCU\\Software\\Keep]\r\n"
      "\"gone\"=-\r\n"
      "\"new\"=\"été\"\r\n"
      "\"wrapped\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\r\n"
      "[-HKEY_CURRENT_USER\\Software\\NeverWas]\r\n";
  // UTF-16LE with its byte order mark, as the Windows editor writes.
  std::string utf16 = "\xff\xfe";
  for (const char32_t c : std::u32string{U"Windows Registry Editor Version 5.00\n\n"
                                         U"[HKEY_CURRENT_USER\\Software\\Wide]\n"
                                         U"\"name\"=\"日本\"\n"}) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const struct {
    const char* file;
    std::string bytes;
  } files[] = {
      {"plain.reg", text},
      {"bom.reg", "\xef\xbb\xbf" + text},
      {"wide.reg", utf16},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::string path = home_.dir() / f.file;
    WriteFile(path, f.bytes);
    const ProcessResult r = Reg({"import", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Old"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Keep", "gone"), "missing");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Keep", "stays"), Lit("1:1\0"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Keep", "new"), Lit("1:été\0"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Keep", "wrapped"), Lit("3:\x01\x02\x03"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Wide", "name"), Lit("1:日本\0"));
}

// Files from installers, older tools and hand edits: comments wherever the editor's files may
// carry them, white space after "dword:", and the older 8-bit "REGEDIT4" form, whose text and
// hex(1), hex(2) and hex(7) data are 8-bit text: UTF-8 where they are, or else Windows-1252.
TEST_F(RegToolTest, ImportReadsCommentsSpacedDwordsAndRegedit4Files) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> stored;  // Dump of HKCU\Software\T afterwards
  };
  const std::string kGone = Lit("gone=1:x\0");  // there before each import
  const Case cases[] = {
      {"comments",
       "Windows Registry Editor Version 5.00\n"
       "# a comment\n"
       "   ; an indented comment\n"
       "[HKEY_CURRENT_USER\\Software\\T]\n"
       "\"s\"=\"a;b\" ;after a string\n"
       "\"d\"=dword:00000002;after a dword\n"
       "\"h\"=hex:01,02 ; after hex\n"
       "\"gone\"=- ; after a removal\n"
       "\"w\"=hex(3):01,\\ ; after a backslash\n"
       "\n"
       "   \t\n"
       "  ; inside the data\n"
       "  # inside too\n"
       "  02,\\\n"
       "  03\n",
       {"[\\T]", "d=4:" + Lit("\x02\0\0\0"), "h=3:\x01\x02", Lit("s=1:a;b\0"), "w=3:\x01\x02\x03"}},
      {"white space after dword:",
       "Windows Registry Editor Version 5.00\n\n"
       "[HKEY_CURRENT_USER\\Software\\T]\n"
       "\"a\"=dword:  00000008\n"
       "\"b\"=dword:\t0000000a \t\n",
       {"[\\T]", "a=4:" + Lit("\x08\0\0\0"), "b=4:" + Lit("\x0a\0\0\0"), kGone}},
      {"REGEDIT4 in UTF-8",
       "REGEDIT4\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\T\\Été]\r\n"
       "\"name\"=\"été\"\r\n"
       "\"exp\"=hex(2):25,48,4f,4d,45,25,00\r\n"
       "\"multi\"=hex(7):61,00,c3,a9,00,00\r\n"
       "\"sz\"=hex(1):c3,a9,00\r\n",
       {"[\\T]", kGone, "[\\T\\Été]", Lit("exp=2:%HOME%\0"), Lit("multi=7:a\0é\0\0"),
        Lit("name=1:été\0"), Lit("sz=1:é\0")}},
      {"REGEDIT4 in Windows-1252",
       "REGEDIT4\n\n"
       "[HKEY_CURRENT_USER\\Software\\T\\Caf\xe9]\n"
       "\"\x80\"=\"na\xefve \x93quoted\x94\"\n"
       "\"exp\"=hex(2):43,61,66,e9,00\n",
       {"[\\T]", kGone, "[\\T\\Café]", Lit("exp=2:Café\0"), Lit("€=1:naïve “quoted”\0")}},
      // The older form's editor stores hex(2) and hex(7) text as Unicode with its terminating
      // null, which the file need not give.
      {"REGEDIT4 hex(2) and hex(7) without their null",
       "REGEDIT4\n\n"
       "[HKEY_CURRENT_USER\\Software\\T]\n"
       "\"exp\"=hex(2):25,50,41,\\\n"
       "  54,48,\n"
       "\"multi\"=hex(7):4c,69,6e,65,00,43,61,66,e9\n"
       "\"done\"=hex(7):61,00,00\n"
       "\"empty\"=hex(2):\n"
       "\"binary\"=hex:25,50\n",
       {"[\\T]", "binary=3:%P", "done=7:" + Lit("a\0\0"), "empty=2:", Lit("exp=2:%PATH\0"), kGone,
        Lit("multi=7:Line\0Café\0")}},
      // Saved by an editor as 8-bit text, as Windows' own editor reads such a file: each byte is
      // a character of its code page, so nothing is lost; hex(1) data stay UTF-16.
      {"version 5 in Windows-1252",
       "Windows Registry Editor Version 5.00\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\T\\Configuraci\xf3n]\r\n"
       "\"\x80\"=\"na\xefve\"\r\n"
       "\"utf8\"=\"déjà\"\r\n"
       "\"sz\"=hex(1):e9,00,00,00\r\n",
       {"[\\T]", kGone, "[\\T\\Configuración]", Lit("sz=1:é\0"), Lit("utf8=1:déjà\0"),
        Lit("€=1:naïve\0")}},
      {"the limits themselves",
       "Windows Registry Editor Version 5.00\n\n"
       "[HKEY_CURRENT_USER\\Software\\T\\" +
           std::string(255, 'k') +
           "]\n"
           "\"" +
           std::string(300, 'v') + "\"=\"x\"\n",
       {"[\\T]", kGone, "[\\T\\" + std::string(255, 'k') + "]",
        std::string(300, 'v') + Lit("=1:x\0")}},
  };
  const std::string file = home_.dir() / "in.reg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedUserHome fresh;
    Set(HKEY_CURRENT_USER, "Software\\T", "gone", REG_SZ, Lit("x\0"));
    WriteFile(file, c.content);
    const ProcessResult r = Reg({"import", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::string> dump;
    Dump(key, "", dump);
    RegCloseKey(key);
    dump.erase(dump.begin());  // HKCU\Software itself
    EXPECT_EQ(dump, c.stored);
  }
}

TEST_F(RegToolTest, MalformedFileIsRefusedWithItsLineAndNothingImported) {
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const std::string good =
      "[HKEY_CURRENT_USER\\Software\\Partial]\n"
      "\"first\"=\"written before the fault\"\n";
  struct Case {
    std::string content;
    int line;
  };
  const auto levels = [](std::size_t n) {
    std::string path;
    for (std::size_t i = 0; i < n; ++i) path += "\\d";
    return path;
  };
  const Case cases[] = {
      {"REGEDIT5\n\n" + good, 1},
      // Cut short inside continued data, also when blank or comment lines end it.
      {header + good + "\"big\"=hex:01,02,\\\n  03,04,\\\n", 5},
      {header + good + "\"big\"=hex:01,02,\\\n\n  ; more to come\n", 5},
      {header + good + "\"big\"=hex:01,02,\\", 5},
      // Escapes the format does not have, in a name.
      {header + good + "\"a\\0evil\"=\"x\"\n", 5},
      {header + good + "\"tab\\t\"=\"x\"\n", 5},
      // The registry's limits.
      {header + good + "[HKEY_CURRENT_USER\\Software\\" + std::string(256, 'k') + "]\n", 5},
      {header + good + "[HKEY_CURRENT_USER" + levels(513) + "]\n", 5},
      {header + good + "[HKEY_CLASSES_ROOT" + levels(511) + "]\n", 5},
      {header + good + "\"" + std::string(16384, 'v') + "\"=\"x\"\n", 5},
      {header + good + "\"second\"=dword:xyz\n", 5},
      {header + good + "\"second\"=dword:123456789\n", 5},
      {header + good + "\"unterminated=\"x\"\n", 5},
      {header + good + "\"second\"=\"no end\n", 5},
      {header + good + "\"second\"=hex:01,zz\n", 5},
      {header + good + "\"second\"=hex(2):41\n", 5},
      {header + good + "\"second\"=hex:01,\\\n  02,\\\n  0g\n", 5},
      {header + good + "\n[HKEY_NOWHERE\\Software]\n", 6},
      {header + good + "[HKEY_CURRENT_USER\\Software\n", 5},
      {header + good + "junk\n", 5},
      {header + "\"orphan\"=\"value\"\n", 3},
      {header + good + "\"second\"=float:1.0\n", 5},
      // A NUL byte would cut the name short, and another value or key be written over.
      {header + good + std::string("\"a\0evil\"=\"x\"\n", 13), 5},
      {header + good + std::string("[HKEY_CURRENT_USER\\a\0b]\n", 24), 5},
      // Roots that this registry does not have, and deleting a root.
      {header + good + "[HKEY_USERS\\.DEFAULT\\x]\n", 5},
      {header + good + "[HKEY_CURRENT_CONFIG\\x]\n", 5},
      {header + good + "\n[-HKEY_CURRENT_USER]\n", 6},
      // A lone surrogate stands for no character (U+DC80..U+DCFF carry a byte that is not UTF-8,
      // as an export writes it).
      {header + good + "\"second\"=hex(1):41,00,00,d8,00,00\n", 5},
      {header + good + "\"second\"=hex(2):\\\n  00,dc,00,00\n", 5},
      {Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                 u"[HKEY_CURRENT_USER\\Software\\Partial]\r\n"
                 u"\"first\"=\"x\"\r\n"
                 u"\"a\xD800\"=\"x\"\r\n"),
       5},
      // Text that its byte order mark says is UTF-8.
      {"\xef\xbb\xbf" + header + good + "\"second\"=\"caf\xe9\"\n", 5},
      // What one line or one value may hold.
      {header + good + "\"second\"=\"" + std::string(9 << 20, 'x') + "\"\n", 5},
      {header + good + "\"second\"=hex:" +
           [] {
             // 9 MiB of data in lines of 4096 bytes.
             std::string line;
             for (int i = 0; i < 4096; ++i) line += "00,";
             line += "\\\n";
             std::string lines;
             for (int i = 0; i < 9 * 256; ++i) lines += line;
             return lines + "00\n";
           }(),
       5},
  };
  const std::string file = home_.dir() / "bad.reg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 300));
    WriteFile(file, c.content);
    const ProcessResult r = Reg({"import", file});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(
        r.err, StartsWith("ERROR: Error in " + file + " at line " + std::to_string(c.line) + ": "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Partial"));
  }

  // A file that reads well but fails while applied takes back what it had already done: the
  // desktop's file types are a layer that cannot be deleted.
  WriteFile(file, header + good + "\n[-HKEY_CLASSES_ROOT\\.txt]\n");
  const ProcessResult r = Reg({"import", file});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Partial"));
}

// The peak memory, in KiB, of reg run with args, its output thrown away.
long PeakMemoryKb(const std::vector<std::string>& args) {
  const std::string program = testing_support::ProgramPath("reg");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status))
    return -1;
  return usage.ru_maxrss;
}

// The deepest tree the limits allow, with the longest names: 512 levels of 255 characters. Walking
// it holds one level's worth of names per level, not the whole path again at each.
TEST_F(RegToolTest, DeepWalksTakeMemoryLinearInTheDepth) {
  std::string path = "Software";
  for (int i = 1; i < 512; ++i) path += "\\" + std::string(255, static_cast<char>('a' + i % 26));
  Set(HKEY_CURRENT_USER, path.c_str(), "deepest", REG_SZ, Lit("x\0"));
  const std::string file = home_.dir() / "deep.reg";

  const long small = PeakMemoryKb({"query", "HKCU\\Software\\" + std::string(255, 'b')});
  const long query = PeakMemoryKb({"query", "HKCU\\Software", "/s"});
  const long exported = PeakMemoryKb({"export", "HKCU\\Software", file});
  ASSERT_GT(small, 0);
  ASSERT_GT(query, 0);
  ASSERT_GT(exported, 0);
  // The output alone is 33 MB, and a copy of each path per level would be 100 MB more.
  EXPECT_LT(query - small, 8 * 1024) << "peaks in KiB: " << small << ", " << query;
  EXPECT_LT(exported - small, 8 * 1024) << "peaks in KiB: " << small << ", " << exported;

  const ProcessResult r = Reg({"query", "HKCU\\Software", "/s", "/v", "deepest"});
  EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\" + path + "\n    deepest    REG_SZ    x\n\n");
  ScopedUserHome fresh;
  EXPECT_EQ(Reg({"import", file}).exit_code, 0);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, path.c_str(), "deepest"), Lit("1:x\0"));
}

// A settings database that is not one, or whose pages are damaged, is named in the one error
// line of every command and left as it is.
TEST_F(RegToolTest, DamagedDatabaseIsNamedAndLeftAsItIs) {
  const std::string database = registry::DatabasePath();
  const std::string message = "ERROR: The settings database " + database + " is damaged.";
  const std::string file = home_.dir() / "in.reg";
  WriteFile(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\N]\n");
  const std::vector<std::vector<std::string>> commands = {
      {"query", "HKCU\\Software\\App"},
      {"query", "HKCU"},
      {"add", "HKCU\\Software\\App", "/v", "a", "/d", "b", "/f"},
      {"delete", "HKCU\\Software\\App", "/f"},
      {"export", "HKCU\\Software\\App", home_.dir() / "out.reg"},
      {"import", file},
  };
  // Made by a process that has ended, so that everything is in the database file itself.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\App", "/v", "v", "/d", std::string(20000, 'x')}).exit_code,
            0);
  const std::string whole = ReadFile(database);
  ASSERT_GT(whole.size(), 8192u);
  const std::string damages[] = {
      std::string(8192, '\x5a'),
      whole.substr(0, 4096) + std::string(whole.size() - 4096, '\x5a'),
  };
  for (const auto& damaged : damages) {
    WriteFile(database, damaged);
    for (const auto& args : commands) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const ProcessResult r = Reg(args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, StartsWith(message));
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    EXPECT_TRUE(ReadFile(database) == damaged) << "the database was written";
  }
}

}  // namespace

namespace {

// What is no registry file is refused by its first bytes, before the rest is read: a device that
// never ends and a large sparse file, both within a small address space. Behind a right header,
// a line that never ends is refused once it holds more than a line may.
TEST_F(RegToolTest, ImportLooksAtTheHeaderBeforeReadingTheRest) {
  const std::string sparse = home_.dir() / "sparse.reg", headed = home_.dir() / "headed.reg";
  WriteFile(sparse, "");
  std::filesystem::resize_file(sparse, std::uintmax_t{3} << 30);
  WriteFile(headed, "Windows Registry Editor Version 5.00\r\n");
  std::filesystem::resize_file(headed, std::uintmax_t{3} << 30);
  const std::string reg = testing_support::ProgramPath("reg");
  const struct {
    std::string file, error;
  } cases[] = {
      {"/dev/zero", "at line 1: the file begins with"},
      {sparse, "at line 1: the file begins with"},
      {headed, "at line 2: the line is longer than 8 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ProcessResult r = testing_support::RunProgram(
        "/bin/sh", {"-c", "ulimit -v 100000; exec \"$0\" import \"$1\"", reg, c.file});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, StartsWith("ERROR: Error in " + c.file + " " + c.error));
  }
}

// A large file is read as it comes and written as it is read, in one transaction: the memory it
// takes does not grow with the file, and a fault on its last line still leaves nothing written.
TEST_F(RegToolTest, ImportStreamsALargeFileAndStillWritesAllOrNothing) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  constexpr int kKeys = 40000;
  for (int i = 0; i < kKeys; ++i) {
    const std::string n = std::to_string(i);
    text += "[HKEY_CURRENT_USER\\Software\\Big\\Group" + std::to_string(i % 100) + "\\Key" + n +
            "]\r\n\"Name\"=\"value " + n + " with some text\"\r\n\"Count\"=dword:00000001\r\n" +
            "\"Blob\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,"
            "\\\r\n" +
            "  88,99,aa,bb,cc,dd,ee,ff\r\n\r\n";
  }
  const std::string small = home_.dir() / "small.reg", big = home_.dir() / "big.reg";
  WriteFile(small,
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\S]\r\n");
  WriteFile(big, text + "[HKEY_CURRENT_USER\\Software\\Big\\Last]\r\n\"x\"=hex:zz\r\n");
  const int last_line = 2 + 6 * kKeys + 2;
  const ProcessResult refused = Reg({"import", big});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "ERROR: Error in " + big + " at line " + std::to_string(last_line) +
                             ": invalid hex data \"zz\"\n");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Big"));

  WriteFile(big, text);
  const long small_peak = PeakMemoryKb({"import", small});
  const long big_peak = PeakMemoryKb({"import", big});
  ASSERT_GT(small_peak, 0);
  ASSERT_GT(big_peak, 0);
  // The file is 8 MB; held whole with what its parse makes of it, it took several times that.
  EXPECT_LT(big_peak - small_peak, 4 * 1024) << "peaks in KiB: " << small_peak << ", " << big_peak;
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Big\\Group7\\Key39907", "Name"),
            Lit("1:value 39907 with some text\0"));
}

}  // namespace
