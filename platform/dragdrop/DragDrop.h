// Files dropped from a file manager: a window that accepts dropped files gets WM_DROPFILES with a
// drop handle in wParam, from which it reads the paths with DragQueryFileA and which it releases
// with DragFinish. Underneath, Qt drag and drop of text/uri-list: only local files are offered,
// and each path arrives as the bytes the file system has, whole, whatever its length or encoding.
#pragma once

#include <string>
#include <vector>

#include "platform/dragdrop/DropHandle.h"

// Makes the window of a widget (messages' WindowHandle) accept dropped files, or refuse them. A
// handle that is not a widget's window is left alone. The widget keeps accepting across a new
// native window (a changed stay-on-top style, for instance), since the mark is the widget's own.
void DragAcceptFiles(HWND window, BOOL accept);

namespace dragdrop {

// The local files of a text/uri-list (RFC 2483): file: URLs with an empty host or "localhost",
// percent-decoded to raw bytes. Comments, other schemes and other hosts are skipped.
std::vector<std::string> LocalPathsOfUriList(const std::string& uri_list);

}  // namespace dragdrop
