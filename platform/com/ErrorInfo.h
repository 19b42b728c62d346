// Error objects: how a method that fails tells its caller why. The failing method leaves an error
// object for its thread (SetErrorInfo); the caller takes it (GetErrorInfo) and reads its
// description. The slot and the objects live in a shared library of their own, so that a server
// module and its host reach the same slot and an object outlives the module that made it.
#pragma once

#include <optional>
#include <string>

#include "platform/com/Unknwn.h"

inline constexpr IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

struct IErrorInfo : IUnknown {
  // What went wrong, as UTF-8 text.
  virtual HRESULT GetDescription(std::string* description) = 0;

 protected:
  ~IErrorInfo() = default;
};

// Makes info (null empties the slot) the thread's error object; the slot holds a reference of its
// own and releases the object it held before.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Hands the thread's error object to the caller, who releases it, and empties the slot; S_FALSE
// and null when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

namespace com {

// Leaves a new error object with that description as the thread's.
void SetErrorDescription(const std::string& description);
// Right after a call failed: the description of the error object it left, taken from the slot.
std::optional<std::string> TakeErrorDescription();

}  // namespace com
