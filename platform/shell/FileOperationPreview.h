// A preview of the file operation: what SHFileOperationA would do, without doing it. While a sink
// is set, each operation of this module (the process, or the server module that links its own
// file operation) moves nothing, asks nothing and writes no journal: it hands the sink each move
// it would make, in the order it would make them, and succeeds. A host that shows what a command
// will do runs the command itself, so that the preview can never differ from the result.
#pragma once

#include <string_view>

namespace shell {

class PreviewSink {
 public:
  // One move: from, to, as absolute as the caller gave them.
  virtual void Move(std::string_view from, std::string_view to) = 0;

 protected:
  ~PreviewSink() = default;
};

// Sets the sink (nullptr: operations run again) and returns the previous one.
PreviewSink* SetPreview(PreviewSink* sink);

}  // namespace shell
