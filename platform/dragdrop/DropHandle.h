// Drop handles: the list of paths of one drop, read with DragQueryFileA and released with
// DragFinish. Built as a shared library, so that a handle that the context-menu host makes can be
// read by a module it loads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/PackedTexts.h"
#include "platform/win/WinDef.h"

struct HDROP__;
using HDROP = HDROP__*;

// index 0xFFFFFFFF: the number of paths. With a null buffer: the path's length in bytes, without
// the terminator. Otherwise copies the path, cut to size - 1 bytes (never inside a UTF-8 sequence)
// and terminated, and returns the bytes copied. 0 for an unknown handle or index.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
// Where the drop happened, in the client coordinates of the widget that got it. A drop always
// lands in a client area here, so it returns TRUE for a known handle.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Releases the handle; the handle is unknown afterwards.
void DragFinish(HDROP drop);

namespace dragdrop {

// A drop handle holding paths, as a drop makes it.
HDROP MakeDrop(const std::vector<std::string>& paths, long x = 0, long y = 0);
// A drop handle reading paths that others may share, as the host offers one selection to each of
// its handlers without copying it.
HDROP MakeDrop(std::shared_ptr<const text::PackedTexts> paths, long x = 0, long y = 0);
// Number of handles not yet released (lets tests see that a drop was finished).
std::size_t OpenDropCount();

}  // namespace dragdrop
