/*
 * Keeps one error object per thread, through which a failing method passes its message to the
 * caller. SetErrorDescription wraps a text and puts it in the slot; TakeErrorDescription empties
 * the slot and unwraps the text. Since taking clears the slot, a message is read once.
 */
#include "platform/com/ErrorInfo.h"

#include <utility>

#include "platform/com/RefCounted.h"

namespace {

class ErrorObject final : public com::RefCounted<IErrorInfo, IID_IErrorInfo> {
 public:
  explicit ErrorObject(std::string description) : description_(std::move(description)) {}

  HRESULT GetDescription(std::string* description) override {
    if (!description) return E_POINTER;
    try {
      *description = description_;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  std::string description_;
};

// The thread's error object; released when the thread ends.
struct Slot {
  IErrorInfo* info = nullptr;
  ~Slot() {
    if (info) info->Release();
  }
};
thread_local Slot slot;

}  // namespace

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
  // The new object gains its reference before the old one is released, so setting the object
  // already in the slot cannot destroy it.
  if (info) info->AddRef();
  if (slot.info) slot.info->Release();
  slot.info = info;
  return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = std::exchange(slot.info, nullptr);
  return *info ? S_OK : S_FALSE;
}

namespace com {

void SetErrorDescription(const std::string& description) {
  IErrorInfo* info = new ErrorObject(description);
  SetErrorInfo(0, info);
  // Gives up the maker's reference, leaving the slot as the sole owner.
  info->Release();
}

std::optional<std::string> TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) return std::nullopt;
  std::string description;
  const HRESULT result = info->GetDescription(&description);
  info->Release();
  // An empty description is reported like a missing one.
  if (FAILED(result) || description.empty()) return std::nullopt;
  return description;
}

}  // namespace com
