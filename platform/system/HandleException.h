// An exception that ends an event handler ends only that handler: the program shows it and goes
// on, as the class library's application object does.
#pragma once

#include <functional>
#include <string>

namespace vcl {

// Called inside a catch block: reports the exception being handled to the handler that
// SetExceptionHandler installed (the form library's error box), or to stderr when none is
// installed. Never throws.
void HandleException();
// Installs show, which gets the exception's message; returns the one installed before.
std::function<void(const std::string& message)> SetExceptionHandler(
    std::function<void(const std::string& message)> show);

// Runs an event handler; what it raises goes to HandleException.
template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleException();
  }
}

}  // namespace vcl
