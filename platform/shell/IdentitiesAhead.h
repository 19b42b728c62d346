// The file operation's journal reads the identity of every file of a batch before the first move.
// A caller that knows the files a while before it starts the operation (while it finds their new
// names and orders the moves) has them read meanwhile on a spare core: the journal takes what has
// been read by then from here, and reads the rest itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace shell {

namespace detail {
struct FileId;
}

class IdentitiesAhead {
 public:
  // file(i) for i below count: a null-terminated path, whole or relative to the current folder.
  // The paths must outlive this object, and the file operation must run while it lives. While
  // another one lives in the process, this one reads nothing.
  IdentitiesAhead(std::size_t count, std::function<std::string_view(std::size_t)> file);
  ~IdentitiesAhead();
  IdentitiesAhead(const IdentitiesAhead&) = delete;
  IdentitiesAhead& operator=(const IdentitiesAhead&) = delete;

  struct Reading;

 private:
  std::unique_ptr<Reading> reading_;
};

namespace detail {
// The identity read ahead for path, when it has been. The first call stops the reading: the
// journal reads what is left faster on all cores.
bool IdentityReadAhead(std::string_view path, FileId* id);
// Once a journal holds its plan: the identities were for that batch alone, whose moves may now
// leave another file at a path read ahead.
void DropIdentitiesAhead();
}  // namespace detail

}  // namespace shell
