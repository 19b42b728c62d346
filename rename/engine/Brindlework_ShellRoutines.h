// The few shell services the rename engine needs.
#pragma once

#include <string>
#include <string_view>

#include "platform/shell/ShellApi.h"
#include "platform/vcl/Classes.h"

// Moves Sources[i] to Targets[i] in one shell file operation, which shows progress, asks before
// replacing, reports each failure and, with AllowUndo, journals the batch for undo. Two empty
// lists make no call. The lists are taken by value so that a caller can hand them over (std::move)
// and a batch of many names is not held twice.
void ShellMoveFiles(vcl::TStringList Sources, vcl::TStringList Targets,
                    bool NoConfirmation, bool ConfirmMakeDir, bool AllowUndo, bool ShowProgress,
                    bool RenameOnCollision);

// The name after the last "/" without its extension (from its last dot): "/x/IMG.0012.JPG" gives
// "IMG.0012", ".profile" gives "".
std::string ExtractBaseName(std::string_view FileName);

// The desktop's description of the file's type, judged by the name and Attributes.
std::string GetFileTypeName(const std::string& FileName, DWORD Attributes);
// The desktop's icon for the name; the caller releases it with DestroyIcon.
HICON GetFileIcon(const std::string& FileName, DWORD Attributes);
