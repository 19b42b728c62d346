// Names and other stored text on their way to a terminal, a pipe or a file.
#pragma once

#include <string>
#include <string_view>

namespace text {

// s as one line of a terminal shows it: each byte of a control character (C0, DEL, and C1 written
// as UTF-8) as \xHH, so that a name stays on its line and cannot drive the terminal. Everything
// else, bytes that are not UTF-8 among it, is kept.
std::string Printable(std::string_view s);

// What a program writes to one of its outputs: text escaped with Printable when the output is a
// terminal, where a person reads it and a control byte would act; its exact bytes when it is a pipe
// or a file, which another program reads.
class OutputText {
 public:
  // Asks once whether fd is a terminal.
  explicit OutputText(int fd);
  std::string operator()(std::string_view s) const;
  bool terminal() const { return terminal_; }

 private:
  bool terminal_;
};

}  // namespace text
