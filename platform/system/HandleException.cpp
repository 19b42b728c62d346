#include "platform/system/HandleException.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace vcl {
namespace {

std::function<void(const std::string&)>& ExceptionHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

// The class library's exceptions give their Message as what().
std::string CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace

void HandleException() {
  try {
    const std::string message = CurrentMessage();
    if (ExceptionHandler()) {
      ExceptionHandler()(message);
    } else {
      std::fprintf(stderr, "%s\n", message.c_str());
    }
  } catch (...) {
    // Reporting failed as well; the handler has ended all the same.
  }
}

std::function<void(const std::string&)> SetExceptionHandler(
    std::function<void(const std::string&)> show) {
  return std::exchange(ExceptionHandler(), std::move(show));
}

}  // namespace vcl
