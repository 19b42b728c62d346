/*
 * Supplies the English wording of the texts declared in ResStrings.h, whose placeholders Format
 * fills by position.
 */
#include "platform/vcl/ResStrings.h"

namespace vcl {

// Constants at namespace scope are local to their file unless declared extern first, so the
// header's declarations are what let other files link to these.
const char* const SInvalidRegType = "Invalid data type for '%s'";
const char* const SRegSetDataFailed = "Failed to set data for '%s'";
const char* const SRegReadOnly =
    "The settings cannot be stored: %s is read-only. They are read from it, and what is changed "
    "now lasts until the program ends.";
const char* const SRegGetDataFailed = "Failed to get data for '%s'";
const char* const SRegCreateFailed = "Failed to create key %s";
const char* const SInvalidInteger = "'%s' is not a valid integer value";
const char* const SFOpenError = "Cannot open file \"%s\". %s";
const char* const SInvalidBitmap = "Bitmap image is not valid";
const char* const SUnknownExtension = "Unknown picture file extension (.%s)";
const char* const SInvalidImageSize = "Invalid image size";
const char* const SListIndexError = "List index out of bounds (%d)";

}  // namespace vcl
