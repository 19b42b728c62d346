// The class library's message box with one OK button. Tests put a recorder in front of it, so
// that a refused keystroke can be checked without a window that waits for a click.
#pragma once

#include <functional>
#include <string>

namespace vcl {

// Shows text with one OK button, titled with the application's name, and waits for OK. A carriage
// return in text starts a new line, as on the system the texts were written for.
void ShowMessage(const std::string& text);

// The class library's error box: the message of an exception that ended an event handler, with
// one OK button and the error icon, titled with the application's name.
void ShowException(const std::string& message);
// Makes the error box show every exception that ends an event handler (see HandleException). A
// program calls it once at start, as it initializes its application object.
void UseErrorBox();

// Makes the registry's notice of a damaged settings database (registry::OnDamagedDatabase) show
// in a message box as well as on stderr. The box waits for the event loop, so that a settings read
// in the middle of building a form opens no window there. A program with windows calls it once at
// start, after creating its application object.
void TellDamagedSettings();

// While it lives, every message and error box goes to record instead of the screen.
class ScopedMessageRecorder {
 public:
  explicit ScopedMessageRecorder(std::function<void(const std::string&)> record);
  ~ScopedMessageRecorder();
  ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
  ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;

 private:
  std::function<void(const std::string&)> previous_;
};

}  // namespace vcl
