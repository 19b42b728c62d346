/*
 * Checks that control characters are turned into visible \xNN escapes, first on plain strings and
 * then through a formatter bound to a file descriptor, which escapes for a terminal and passes
 * text for a pipe through unchanged.
 */
#include "platform/text/OutputText.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(Printable, EscapesControlCharactersAndKeepsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"evil\x1b]0;pwned\x07\x1b[2J.txt", "evil\\x1b]0;pwned\\x07\\x1b[2J.txt"},
      {"two\nlines\r\t", "two\\x0alines\\x0d\\x09"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\xc2\\x9b2J"},  // CSI written as UTF-8
      {"Caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac",
       "Caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac"},  // é, no-break space, €
      {"stray \x9b\xff", "stray \x9b\xff"},   // bytes that are not UTF-8 stay
      {"cut \xc2", "cut \xc2"},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(text::Printable(raw), shown) << raw;
}

TEST(OutputText, EscapesOnATerminalOnly) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // A pseudo-terminal stands in for a real one, so the test also runs with no terminal attached;
  // O_NOCTTY keeps it from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The other side can be opened only after grantpt and unlockpt.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);

  const std::string name = "a\x1b[2Jb";
  EXPECT_EQ(text::OutputText(terminal)(name), "a\\x1b[2Jb");
  EXPECT_EQ(text::OutputText(pipe_fds[1])(name), name);
  close(terminal);
  close(master);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
