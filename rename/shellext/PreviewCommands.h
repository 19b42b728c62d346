// The handler's own interface beside the shell's: a host that shows what a command will do asks
// for it, sets a sink, runs the command as usual, and gets the moves its file operation would
// make instead of their being made (see FileOperationPreview.h). The file operation the commands
// run is the module's own, out of the host's reach: hence an interface, not a call.
#pragma once

#include "platform/com/ComServ.h"
#include "platform/shell/FileOperationPreview.h"

inline constexpr IID IID_IPreviewCommands = {
    0x5B0F3A41, 0x7C2D, 0x4E8A, {0x9D, 0x13, 0x6E, 0x21, 0xB4, 0x0C, 0x8F, 0x57}};

struct IPreviewCommands : IUnknown {
  // While sink is set, the commands' file operations hand it their moves and make none; nullptr
  // ends it. S_OK.
  virtual HRESULT PreviewCommands(shell::PreviewSink* sink) = 0;

 protected:
  ~IPreviewCommands() = default;
};

template <>
struct vcl::InterfaceId<IPreviewCommands> {
  static constexpr const IID& value = IID_IPreviewCommands;
};
