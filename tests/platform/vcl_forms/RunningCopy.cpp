// Another copy of a program, for the single-instance tests. It reports on stdout, one line each:
//   running_copy hold NAME   creates the semaphore NAME: "created ERROR"; holds it until stdin
//                            closes
//   running_copy app TITLE   an application with that title, one visible and one hidden window:
//                            "listening 0|1 WINDOW-ID", then "raised visible=V hidden=H" at each
//                            request from another copy; ends when stdin closes
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "platform/system/WinBase.h"
#include "platform/vcl_forms/Application.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (std::strcmp(argv[1], "hold") == 0) {
    CreateSemaphoreA(nullptr, 0, 1, argv[2]);
    std::printf("created %u\n", static_cast<unsigned>(GetLastError()));
    std::fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
  }
  vcl::Application->Initialize();
  vcl::Application->SetTitle(argv[2]);
  QWidget visible, hidden;
  visible.setWindowTitle("visible");
  hidden.setWindowTitle("hidden");
  visible.resize(120, 40);
  visible.show();
  vcl::Application->OnRaiseRequest = [&] {
    std::printf("raised visible=%d hidden=%d\n", visible.isVisible(), hidden.isVisible());
    std::fflush(stdout);
  };
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char byte;
    if (read(STDIN_FILENO, &byte, 1) <= 0) vcl::Application->Terminate();
  });
  std::printf("listening %d %llu\n", vcl::Application->Listening() ? 1 : 0,
              static_cast<unsigned long long>(visible.winId()));
  std::fflush(stdout);
  vcl::Application->Run();
  return 0;
}
