// The menu service as the file managers' adapters reach it: its answers read back as JSON, and
// the running service over its socket, against clients that misbehave and peers that are not the
// user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/shellmenu/MenuService.h"

// Tests requests in two ways: some are handed as text to shellmenu::Answer in this process, others
// go over a Unix socket to a spawned `shellmenu --serve`. Both start from MenuRequest, which turns
// paths into the line-based request. The fixture registers the handler with `--install` before
// each of its tests, since the expected menu comes from that handler. Tests that need the running
// service must call StartService first, and TearDown kills it. Batches made by separate `--invoke`
// processes show up in later in-process answers, so the undo state is shared through storage, not
// memory.
extern char** environ;

namespace {

using testing::HasSubstr;
using testing_support::RunProgram;

// A value as JSON text, for messages a person can read.
std::string Json(const QJsonValue& value) {
  // A QJsonDocument holds an array or an object but no bare value, hence the wrapping: the number
  // 4 comes out as [4].
  return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// A parse failure is recorded with EXPECT, so the caller carries on with an empty object. Its
// later lookups then find nothing instead of crashing.
QJsonObject Parsed(const std::string& answer) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << answer;
  return document.object();
}

// The selection as an adapter sends it: file: URIs, every byte beyond the unreserved ones escaped.
std::string Uri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The byte must be unsigned: a negative char would be invalid for isalnum and would give a
  // negative index into kHex. For 0xff, c >> 4 and c & 15 are both 15, which gives %FF.
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// One URI per line after the header, then an empty line that marks the end. No paths at all gives
// "menu 1\n\n", which is still a complete request.
std::string MenuRequest(const std::vector<std::string>& paths) {
  std::string request = "menu 1\n";
  for (const std::string& path : paths) request += Uri(path) + "\n";
  return request + "\n";
}

class MenuServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto installed = RunProgram(Host(), {"--install"});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
  }
  // Runs after a failed assertion too, and before home_ and dir_ are destroyed, so no service
  // outlives the folders it works in.
  void TearDown() override { StopService(); }

  static std::string Host() { return testing_support::ProgramPath("shellmenu"); }
  std::string File(const std::string& name) {
    const std::string path = dir_ / name;
    testing_support::WriteFile(path, name);
    return path;
  }

  // A successful spawn does not mean that the socket exists yet, so this probes every 10 ms and
  // gives up after about 10 seconds. A failed ASSERT leaves this function but not the test that
  // called it.
  void StartService() {
    char* argv[] = {const_cast<char*>("shellmenu"), const_cast<char*>("--serve"), nullptr};
    ASSERT_EQ(posix_spawn(&service_, Host().c_str(), nullptr, nullptr, argv, environ), 0);
    for (int waited = 0; Connect() < 0; waited += 10) {
      ASSERT_LT(waited, 10000) << "the service does not listen";
      usleep(10000);
    }
  }
  void StopService() {
    // The guard matters beyond saving work: kill with pid 0 would signal the test's own process
    // group, and with -1 every process it may signal. Resetting service_ afterwards makes a second
    // call do nothing.
    if (service_ <= 0) return;
    kill(service_, SIGKILL);
    // Reaps the killed child, so it does not stay behind as a zombie.
    waitpid(service_, nullptr, 0);
    service_ = 0;
  }
  // A connection to the service's socket, or -1 (the fd of a successful probe is closed).
  static int Connect(bool keep = false) {
    // The path is worked out in this process, while the service works out its own. They agree
    // because the service is spawned with this process's environment.
    const std::string path = shellmenu::ServiceSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array keeps the final zero from the initialisation,
    // so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    if (keep) return fd;
    close(fd);
    // Zero means that the probe succeeded and is not a descriptor; callers that want to talk must
    // pass keep.
    return 0;
  }
  // Sends bytes and reads until the service closes the connection.
  static std::string Ask(const std::string& request) {
    const int fd = Connect(true);
    if (fd < 0) return "<no connection>";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = ReadAll(fd);
    close(fd);
    return answer;
  }
  static std::string ReadAll(int fd) {
    std::string answer;
    char chunk[4096];
    // Stops at the peer's close and equally at an error, returning what has arrived so far. It has
    // no timeout, so it blocks for as long as the peer keeps the connection open.
    for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, got);
    return answer;
  }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  pid_t service_ = 0;
};

TEST_F(MenuServiceTest, AnswersWithTheMenuTheHandlersBuild) {
  const QJsonObject one = Parsed(shellmenu::Answer(MenuRequest({File("Holiday_1.jpg")})));
  ASSERT_EQ(one["items"].toArray().size(), 1);
  const QJsonObject top = one["items"].toArray()[0].toObject();
  EXPECT_EQ(top["type"], "submenu");
  EXPECT_EQ(top["text"], "Quillon...");
  struct Expected {
    const char* type;
    const char* text;
    QJsonValue offset;
    bool enabled, is_default;
    QJsonValue help;
  };
  // Offsets are the handler's command numbers, not positions: the second row has offset 4 and the
  // fourth has 2. The last row describes the file and is no command, so its offset is null.
  const Expected expected[] = {
      {"command", "Change extension...", 1, true, false,
       "Changes the extension of the selected file(s)"},
      {"command", "Rename...", 4, true, false, "Rename the selected file(s)"},
      {"separator", nullptr, {}, true, false, {}},
      {"command", "Rename to \"New name 001.jpg\" ", 2, true, false,
       "Rename the selected file(s) to \"New name 001.jpg\" etc."},
      {"command", "Next time rename to \"Holiday <Counter>.*\"", 3, true, false,
       "Use this file name in the next rename operation"},
      {"separator", nullptr, {}, true, false, {}},
      {"command", "Holiday_1.jpg (JPEG image)", QJsonValue::Null, false, true, QJsonValue::Null},
  };
  const QJsonArray items = top["items"].toArray();
  // Has to be an ASSERT, because the loop indexes expected by the position in items.
  ASSERT_EQ(items.size(), std::size(expected));
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QJsonObject item = items[i].toObject();
    const Expected& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(item["type"].toString().toStdString(), e.type);
    // Separators carry a null text in the table, which must not reach the string comparison below.
    if (item["type"] == "separator") continue;
    EXPECT_EQ(item["text"].toString().toStdString(), e.text);
    EXPECT_EQ(Json(item["handler"]), Json(e.offset.isNull() ? QJsonValue() : "Quillon"));
    EXPECT_EQ(Json(item["offset"]), Json(e.offset));
    EXPECT_EQ(item["enabled"].toBool(), e.enabled);
    EXPECT_EQ(item["default"].toBool(), e.is_default);
    // Compared as JSON text because toString() would turn both null and "" into an empty string
    // and hide the difference.
    EXPECT_EQ(Json(item["help"]), Json(e.help));
  }
  EXPECT_EQ(one["undo"].toObject()["text"], "Undo last Quillon rename");
  EXPECT_EQ(one["undo"].toObject()["enabled"], false) << "no batch yet";
  EXPECT_TRUE(one["problems"].toArray().isEmpty());
}

// The undo entry names the batch that an undo would take, newest first, and greys out when none
// is left.
TEST_F(MenuServiceTest, TheUndoEntryNamesTheBatchItWouldUndo) {
  // Asks for a fresh menu on each call, so every check sees the batches as they stand then. x.png
  // is merely selected and never renamed.
  const auto undo_entry = [&] {
    const QJsonObject undo =
        Parsed(shellmenu::Answer(MenuRequest({File("x.png")})))["undo"].toObject();
    return undo["text"].toString().toStdString() + (undo["enabled"].toBool() ? "" : " (greyed)");
  };
  const std::string folder = dir_.path().filename();
  ASSERT_EQ(RunProgram(Host(), {"--invoke", "2", File("a.jpg"), File("b.jpg")}).exit_code, 0);
  ASSERT_EQ(RunProgram(Host(), {"--invoke", "2", File("Trip.png")}).exit_code, 0);
  // The first batch took 001 and 002 as .jpg files, and a number counts as taken whatever the
  // extension, so Trip.png became 003.
  EXPECT_EQ(undo_entry(), "Undo rename of New name 003.png");
  ASSERT_EQ(RunProgram(Host(), {"--undo"}).exit_code, 0);
  EXPECT_EQ(undo_entry(), "Undo rename of 2 files in " + folder);
  ASSERT_EQ(RunProgram(Host(), {"--undo"}).exit_code, 0);
  EXPECT_EQ(undo_entry(), "Undo last Quillon rename (greyed)");
  // The history lists both, newest first, for a person.
  const std::string history = RunProgram(Host(), {"--history"}).out;
  // MatchesRegex must match the whole text, so this also proves that there are exactly two lines.
  // Undone batches stay in the history, marked as such.
  EXPECT_THAT(history, testing::MatchesRegex("[-0-9]+ [0-9:]+  1 file  in .*" + folder +
                                             "  undone\n[-0-9]+ [0-9:]+  2 files  in .*" + folder +
                                             "  undone\n"));
}

TEST_F(MenuServiceTest, NamesOfAnyBytesArriveExactlyAndLeaveAsValidText) {
  // Quotes, a backslash, a line end and a byte that is not UTF-8, in the one file's info line.
  const std::string odd = File("it's \"q\" \\ new\nline \xff.txt");
  const QJsonObject answer = Parsed(shellmenu::Answer(MenuRequest({odd})));
  const QJsonArray items = answer["items"].toArray()[0].toObject()["items"].toArray();
  // JSON has to be valid UTF-8, so the lone 0xff arrives as U+FFFD, the bytes EF BF BD, while the
  // other characters come through unchanged.
  EXPECT_EQ(items.last().toObject()["text"].toString().toStdString(),
            "it's \"q\" \\ new\nline \xEF\xBF\xBD.txt (Plain text document)");
  // The counter stands where the odd byte was, so this entry needs no replacement character.
  EXPECT_EQ(items[4].toObject()["text"].toString().toStdString(),
            "Next time rename to \"it's \"q\" \\ new\nline <Counter>.*\"");
}

TEST_F(MenuServiceTest, RefusesWhatIsNotARequestAndGivesRemoteFilesAndFoldersNoMenu) {
  const std::string file = Uri(File("a.txt"));
  const std::string errors[] = {
      "",
      "menu 2\n" + file + "\n\n",
      "open 1\n" + file + "\n\n",
      "menu 1\n" + file + "\n",              // no end
      "menu 1\n/plain/path.txt\n\n",         // not a URI
      "menu 1\n" + file + "\n\nmenu 1\n\n",  // something after the end
  };
  for (const std::string& request : errors) {
    const QJsonObject answer = Parsed(shellmenu::Answer(request));
    EXPECT_TRUE(answer.contains("error")) << request;
    EXPECT_FALSE(answer.contains("items")) << request;
  }
  std::filesystem::create_directory(dir_ / "album");
  const std::string folder = Uri(dir_ / "album");
  // These requests are well formed, so they get an empty menu and no error. A single remote or
  // trash entry is enough to withhold the menu from a local file beside it, whereas a folder
  // beside a file is not.
  const std::string no_menu[] = {"menu 1\n\n", "menu 1\nsftp://host/a.txt\n\n",
                                 "menu 1\n" + file + "\ntrash:///a.txt\n\n",
                                 "menu 1\n" + folder + "\n" + Uri(dir_.str()) + "\n\n"};
  for (const std::string& request : no_menu) {
    const QJsonObject answer = Parsed(shellmenu::Answer(request));
    EXPECT_TRUE(answer["items"].toArray().isEmpty()) << request;
    EXPECT_FALSE(answer.contains("error")) << request;
  }
  const QJsonObject mixed = Parsed(shellmenu::Answer("menu 1\n" + folder + "\n" + file + "\n\n"));
  EXPECT_EQ(mixed["items"].toArray().size(), 1) << "a file among folders gets the menu";
}

// An empty path stands for a refusal. Decoding makes a single pass: %25y becomes %y and is not
// decoded again. An encoded zero byte is refused, as are a broken or cut-off escape and a query.
TEST(PathFromUriTest, DecodesLocalFileUrisOnly) {
  const struct {
    const char* uri;
    std::string path;
  } cases[] = {
      {"file:///home/u/a%20b.txt", "/home/u/a b.txt"},
      {"file://localhost/x/%25y", "/x/%y"},
      {"FILE:///x/%ff%2F", "/x/\xff/"},
      {"file:///x/%c3%a9", "/x/\xc3\xa9"},
      {"file://otherhost/x", ""},
      {"file:/x", ""},
      {"file:///x/a%00b", ""},
      {"file:///x/a%g0", ""},
      {"file:///x/a%2", ""},
      {"file:///x?y", ""},
      {"http://host/x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shellmenu::PathFromUri(c.uri), c.path) << c.uri;
}

TEST_F(MenuServiceTest, KeepsAnsweringAfterClientsThatMisbehave) {
  StartService();
  const std::string request = MenuRequest({File("x.png")});
  EXPECT_THAT(Ask(request), HasSubstr("\"Quillon...\""));
  // Cut off mid-request, garbage, and a client that says nothing until the service gives up.
  const int cut = Connect(true);
  send(cut, request.data(), request.size() / 2, MSG_NOSIGNAL);
  close(cut);
  // The trailing empty line completes the request, so this tests the reading of garbage and not
  // the wait for more input.
  EXPECT_THAT(Ask(std::string(1000, '\0') + "\xff\n\n"), HasSubstr("\"error\""));
  const int silent = Connect(true);
  EXPECT_THAT(ReadAll(silent), HasSubstr("\"error\"")) << "answered once it stopped waiting";
  close(silent);
  EXPECT_THAT(Ask(request), HasSubstr("\"Quillon...\""));
  // One service per user: a second one leaves the first listening.
  const auto second = RunProgram(Host(), {"--serve"});
  // The second process must exit by itself, since RunProgram returns its exit code. The request
  // after it shows that the first service's socket still works.
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(second.err, HasSubstr("runs already"));
  EXPECT_THAT(Ask(request), HasSubstr("\"Quillon...\""));
}

TEST_F(MenuServiceTest, AnswersNoOtherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  StartService();
  // The folder keeps others out; opened up, the service must still refuse them by their
  // credentials.
  const std::filesystem::path path = shellmenu::ServiceSocketPath();
  // Opens each folder from the socket's own up to and including the temporary home, because
  // another user needs search permission on all of them. The walk ends only if the socket lies
  // below that home.
  for (std::filesystem::path folder = path.parent_path();
       folder != home_.dir().path().parent_path(); folder = folder.parent_path())
    chmod(folder.c_str(), 0755);
  chmod(path.c_str(), 0777);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string request = MenuRequest({File("x.png")});
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The group goes first: once the user ID is dropped, the process may no longer change its
    // group. Exit code 2 makes a failed switch show up in the status check below.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string answer = Ask(request);
    (void)!write(pipe_fds[1], answer.data(), answer.size());
    // _exit skips the exit handlers and static destructors that the forked copy shares with the
    // test program.
    _exit(0);
  }
  close(pipe_fds[1]);
  const std::string seen = ReadAll(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen, "") << "another user got an answer";
  EXPECT_THAT(Ask(request), HasSubstr("\"Quillon...\"")) << "the user still does";
}

}  // namespace
