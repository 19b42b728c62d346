/*
 * Runs the helper programs of a desktop session around a test and reads back what the X server
 * shows. Window positions come from parsing the text of xwininfo and xdotool, while Monitors talks
 * to the server directly over xcb. The classes that own a process start it in the constructor,
 * wait for a sign that it is ready, such as a file, a printed line or a visible window, and stop
 * it in the destructor. These waits go through WaitUntil, which runs the event loop, so an
 * application object must exist first.
 */
#include "tests/support/X11Support.h"

#include <signal.h>
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QRegularExpression>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/QtTestEnv.h"

namespace testing_support {
namespace {

QString Id(unsigned long window) { return QString::number(window); }

// Returns the number after the label and a colon, so "Width: 640" gives 640. Negative positions
// are valid for windows partly off the screen, hence a missing label gives -100000 rather than -1.
int Number(const QString& info, const char* label) {
  const auto match = QRegularExpression(QString(label) + R"(:\s*(-?\d+))").match(info);
  return match.hasMatch() ? match.captured(1).toInt() : -100000;
}

}  // namespace

// Only standard output is returned. A program that cannot be started gives an empty string, which
// the parsers here treat as nothing found.
std::string Output(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(30000);
  return process.readAllStandardOutput().toStdString();
}

DamagedSettingsRun RunWithDamagedSettings(const std::string& name) {
  // XDG_DATA_HOME must be set, as ScopedUserHome does, and the program started below inherits it
  // and so looks in the same folder.
  const std::string database =
      std::string(std::getenv("XDG_DATA_HOME")) + "/brindlework/registry.db";
  std::filesystem::create_directories(std::filesystem::path(database).parent_path());
  const std::string damaged(8192, '\x5a');
  WriteFile(database, damaged);
  const std::string told = name + ": The settings database " + database + " is damaged.";
  QProcess program;
  program.start(QString::fromStdString(ProgramPath(name)), {});
  program.waitForStarted(10000);
  DamagedSettingsRun run;
  WaitUntil(
      [&] {
        // The message can arrive in pieces, so the text is collected across calls and searched as
        // a whole.
        run.errors += program.readAllStandardError().toStdString();
        return run.errors.find(told) != std::string::npos;
      },
      20000);
  // The extra second leaves time for the message to be repeated, which times_told would show, or
  // for the program to quit. The state has to be read before terminate below, which ends the
  // program in any case.
  RunEventsFor(1000);
  run.still_running = program.state() == QProcess::Running;
  program.terminate();
  if (!program.waitForFinished(10000)) program.kill();
  program.waitForFinished(10000);
  // Output that came in during the second or the shutdown is added before counting, so that a late
  // repeat is not missed.
  run.errors += program.readAllStandardError().toStdString();
  for (std::size_t at = 0; (at = run.errors.find(told, at)) != std::string::npos; ++at)
    ++run.times_told;
  run.database_kept = ReadFile(database) == damaged;
  return run;
}

// If xwininfo fails, as for a window that is gone, all four fields are -100000.
ScreenRect WindowRect(unsigned long window) {
  const QString info = QString::fromStdString(Output("xwininfo", {"-id", Id(window)}));
  return {Number(info, "Absolute upper-left X"), Number(info, "Absolute upper-left Y"),
          Number(info, "Width"), Number(info, "Height")};
}

// Climbs from parent to parent until the next one is the root window. For a client inside a frame
// inside the root, the first pass moves to the frame and the second stops there; a window directly
// under the root stops at once. The limit of 16 bounds the climb.
ScreenRect FrameRect(unsigned long window) {
  static const QRegularExpression kParent(R"(Parent window id: (0x[0-9a-f]+)(.*))");
  for (int depth = 0; depth < 16; ++depth) {
    const QString tree =
        QString::fromStdString(Output("xwininfo", {"-children", "-id", Id(window)}));
    const auto parent = kParent.match(tree);
    if (!parent.hasMatch() || parent.captured(2).contains("(the root window)")) break;
    window = parent.captured(1).toULong(nullptr, 16);
  }
  return WindowRect(window);
}

WindowManager::WindowManager() {
  // Openbox runs the start-up command once it is ready to manage windows; a window mapped before
  // then would stay unmanaged.
  const std::string ready = ready_dir_ / "ready";
  process_.start("openbox",
                 {"--sm-disable", "--startup", QString::fromStdString("touch " + ready)});
  if (!process_.waitForStarted(10000)) return;
  running_ = WaitUntil([&] { return std::filesystem::exists(ready); }, 10000);
}

WindowManager::~WindowManager() {
  process_.terminate();
  process_.waitForFinished(10000);
}

SessionBus::SessionBus() {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // With --nofork the daemon stays the direct child of this process, so that terminate reaches it,
  // and --print-address=1 makes it write its address to standard output.
  process_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!process_.waitForStarted(10000)) return;
  std::string line;
  WaitUntil(
      [&] {
        line += process_.readAllStandardOutput().toStdString();
        return line.find('\n') != std::string::npos;
      },
      10000);
  line = line.substr(0, line.find('\n'));
  if (line.empty()) return;
  // The old value is copied before setenv replaces it, as the pointer from getenv need not stay
  // valid. had_previous_ tells a variable that was set but empty from one that was not set.
  if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    previous_ = previous;
    had_previous_ = true;
  }
  address_ = line;
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus::~SessionBus() {
  if (had_previous_)
    setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
}

Panel::Panel(Edge edge) {
  WriteConfig(edge);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.start("tint2", {"-c", QString::fromStdString(dir_ / "tint2rc")});
  if (!process_.waitForStarted(10000)) return;
  // A started process may not have drawn anything yet, so the panel counts as running only once
  // its window is on the requested edge.
  running_ = WaitUntil([&] { return ShownOn(edge); }, 15000);
}

Panel::~Panel() {
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
}

bool Panel::MoveTo(Edge edge) {
  // The file has to be complete before the signal goes out, since the signal is what makes the
  // panel read it.
  WriteConfig(edge);
  // The panel reads its settings again on SIGUSR1.
  ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
  return WaitUntil([&] { return ShownOn(edge); }, 15000);
}

unsigned long Panel::Window() const {
  const QString found =
      QString::fromStdString(Output("xdotool", {"search", "--onlyvisible", "--class", "tint2"}));
  // xdotool prints one decimal window id per line and the first is taken. With no line, value(0)
  // is an empty string, which converts to 0.
  return found.split('\n', Qt::SkipEmptyParts).value(0).toULong();
}

void Panel::WriteConfig(Edge edge) {
  // A grey panel with a light border, so that a screenshot shows where it is.
  WriteFile(dir_ / "tint2rc", std::string("rounded = 0\n"
                                          "border_width = 1\n"
                                          "background_color = #505050 100\n"
                                          "border_color = #d0d0d0 100\n"
                                          "panel_background_id = 1\n"
                                          "panel_items = CS\n"
                                          "panel_position = ") +
                                  (edge == Edge::kTop ? "top" : "bottom") +
                                  " center horizontal\n"
                                  "panel_size = 50% 28\n"
                                  "panel_margin = 0 0\n"
                                  "panel_padding = 0 0 0\n"
                                  "panel_layer = top\n"
                                  "panel_dock = 0\n"
                                  "strut_policy = follow_size\n"
                                  "autohide = 0\n"
                                  "wm_menu = 0\n"
                                  "time1_format = %H:%M\n"
                                  "systray_padding = 2 2 2\n"
                                  "systray_icon_size = 22\n");
}

bool Panel::ShownOn(Edge edge) const {
  const unsigned long window = Window();
  if (window == 0) return false;
  const ScreenRect rect = WindowRect(window);
  // The height must match the 28 of panel_size in WriteConfig, so change both together. It also
  // rejects a window that vanished after the search, whose fields are -100000. For the bottom
  // edge, any y above 0 is enough, which needs no screen height.
  return rect.height == 28 && (edge == Edge::kTop ? rect.y == 0 : rect.y > 0);
}

WaylandCompositor::WaylandCompositor() {
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Only the compositor gets this runtime folder; the test process keeps its own, and clients find
  // the socket through the full path from Display().
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.path()));
  process_.setProcessEnvironment(environment);
  // Merging the channels sends standard error to the null device along with standard output.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(QProcess::nullDevice());
  // The socket name must be the one in Display(), whose file the wait below looks for. An idle
  // time of 0 keeps the compositor from going idle during a long test.
  process_.start("weston", {"--backend=headless-backend.so", "--socket=wayland-test",
                            "--idle-time=0"});
  if (!process_.waitForStarted(10000)) return;
  running_ = WaitUntil([&] { return std::filesystem::exists(Display()); }, 15000);
}

WaylandCompositor::~WaylandCompositor() {
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
}

// Searches the process's memory map line by line: an executable mapping that ends in
// /platforms/libqxcb.so gives "xcb". A process that is gone has no map to read and gives an empty
// string.
std::string LoadedQtPlatform(qint64 pid) {
  const QString maps = QString::fromStdString(ReadFile("/proc/" + std::to_string(pid) + "/maps"));
  // Loaded, not only read for its metadata: its code is mapped executable.
  const auto found =
      QRegularExpression(R"( r-xp .*/platforms/libq([\w-]+)\.so$)",
                         QRegularExpression::MultilineOption)
          .match(maps);
  return found.hasMatch() ? found.captured(1).toStdString() : std::string();
}

namespace {

// One short-lived connection to the server named by DISPLAY. xcb_connect returns an object even on
// failure, so the destructor can always disconnect, but Root() and Atom() need Ok() to be true
// first.
struct Connection {
  Connection() : c(xcb_connect(nullptr, nullptr)) {}
  ~Connection() { xcb_disconnect(c); }
  bool Ok() const { return xcb_connection_has_error(c) == 0; }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
  xcb_atom_t Atom(const std::string& name) const {
    // The 0 asks the server to create the atom if the name is new. Replies of xcb are allocated
    // with malloc, hence std::free as the deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
  }
  xcb_connection_t* c;
};

// Asks for a request's outcome: true when the server took it.
bool Took(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  // Waits for the server to process the request, so the cookie must come from a checked one. A
  // null error means it was accepted.
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr;
}

// xcb_randr_set_monitor of libxcb 1.15 leaves the padding part of its request unset, and the
// request comes out with whatever length the stack holds: the same request, made whole.
xcb_void_cookie_t SetMonitor(xcb_connection_t* c, xcb_window_t root,
                             const xcb_randr_monitor_info_t* info) {
  static const xcb_protocol_request_t request = {4, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
  xcb_randr_set_monitor_request_t header{};
  header.window = root;
  // xcb_send_request uses the two entries before the pointer it is given, so the request starts at
  // parts[2]. Its four parts are header, padding, description with outputs, and padding. The
  // paddings stay empty as both sizes are multiples of four: 8 bytes, and 24 plus 4 for each
  // output.
  iovec parts[6] = {};
  parts[2] = {&header, sizeof header};
  parts[4] = {const_cast<xcb_randr_monitor_info_t*>(info),
              sizeof *info + info->nOutput * sizeof(xcb_randr_output_t)};
  return {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

}  // namespace

Monitors::Monitors(const std::vector<ScreenRect>& rects) {
  Connection x;
  if (!x.Ok()) return;
  std::unique_ptr<xcb_randr_get_screen_resources_current_reply_t, decltype(&std::free)> resources(
      xcb_randr_get_screen_resources_current_reply(
          x.c, xcb_randr_get_screen_resources_current(x.c, x.Root()), nullptr),
      &std::free);
  if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources.get()) < 1)
    return;
  const xcb_randr_output_t output =
      xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
  set_ = true;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    // The name is recorded before the request is sent, so the destructor also tries to delete a
    // monitor whose creation failed.
    names_.push_back("TEST-" + std::to_string(i));
    // The request carries the monitor's outputs right after its description.
    struct {
      xcb_randr_monitor_info_t info;
      xcb_randr_output_t outputs[1];
    } monitor{};
    monitor.info.name = x.Atom(names_.back());
    monitor.info.primary = i == 0;
    // The count decides how much SetMonitor sends: with 0, the output stored below stays out of
    // the request and the monitor is virtual.
    monitor.info.nOutput = i == 0 ? 1 : 0;
    monitor.info.x = static_cast<std::int16_t>(rects[i].x);
    monitor.info.y = static_cast<std::int16_t>(rects[i].y);
    monitor.info.width = static_cast<std::uint16_t>(rects[i].width);
    monitor.info.height = static_cast<std::uint16_t>(rects[i].height);
    // 96 dots per inch.
    monitor.info.width_in_millimeters = static_cast<std::uint32_t>(rects[i].width * 254 / 960);
    // Multiplying first matters in integer arithmetic, as 254 / 960 alone would be 0. A height of
    // 1080 gives 285 millimetres, and a width of 1920 gives 508.
    monitor.info.height_in_millimeters = static_cast<std::uint32_t>(rects[i].height * 254 / 960);
    monitor.outputs[0] = output;
    // Took stands before set_ so that every monitor is still requested after one was refused,
    // while a single refusal leaves set_ false.
    set_ = Took(x.c, SetMonitor(x.c, x.Root(), &monitor.info)) && set_;
  }
}

Monitors::~Monitors() {
  Connection x;
  if (!x.Ok()) return;
  // Took waits for each deletion, so all are processed before the connection closes; its result is
  // ignored, as a refused monitor has nothing to delete.
  for (const std::string& name : names_)
    Took(x.c, xcb_randr_delete_monitor_checked(x.c, x.Root(), x.Atom(name)));
}

}  // namespace testing_support
