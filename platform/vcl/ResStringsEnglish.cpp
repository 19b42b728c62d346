#include "platform/vcl/ResStrings.h"

namespace vcl {

const char* const SInvalidRegType = "Invalid data type for '%s'";
const char* const SRegSetDataFailed = "Failed to set data for '%s'";
const char* const SRegGetDataFailed = "Failed to get data for '%s'";
const char* const SRegCreateFailed = "Failed to create key %s";
const char* const SInvalidInteger = "'%s' is not a valid integer value";

}  // namespace vcl
