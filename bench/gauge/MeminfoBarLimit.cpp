// The least a memory bar can cost: every PERIOD_MS it reads /proc/meminfo and, only when the
// percentage in use changed, redraws a 126 x 8 X window (a background and a bar one pixel per
// percent). One thread, no toolkit; what the gauge is measured against.
//   meminfo_bar_limit [PERIOD_MS]
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The share of memory in use, as the gauge computes it: (MemTotal - MemAvailable) / MemTotal in
// percent, rounded to the nearest.
int LoadPercent(int fd) {
  char text[4096];
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return -1;
  text[got] = '\0';
  const auto field = [&](const char* name) -> unsigned long long {
    const char* at = std::strstr(text, name);
    return at ? std::strtoull(at + std::strlen(name), nullptr, 10) : 0;
  };
  const unsigned long long total = field("MemTotal:");
  const unsigned long long available = field("MemAvailable:");
  if (total == 0) return -1;
  return static_cast<int>(((total - available) * 200 + total) / (total * 2));
}

}  // namespace

int main(int argc, char** argv) {
  const long period_ms = argc > 1 ? std::atol(argv[1]) : 500;
  const int meminfo = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (meminfo < 0) return 1;
  int screen_number = 0;
  xcb_connection_t* x = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(x)) return 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int n = screen_number; n > 0; --n) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;

  const xcb_window_t window = xcb_generate_id(x);
  const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 126, 8, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  const xcb_gcontext_t back = xcb_generate_id(x), bar = xcb_generate_id(x);
  const uint32_t back_colour = 0x202830, bar_colour = 0x3080e0;
  xcb_create_gc(x, back, window, XCB_GC_FOREGROUND, &back_colour);
  xcb_create_gc(x, bar, window, XCB_GC_FOREGROUND, &bar_colour);
  xcb_map_window(x, window);
  xcb_flush(x);

  int shown = -2;
  const auto draw = [&](int percent) {
    const xcb_rectangle_t whole{0, 0, 126, 8};
    const xcb_rectangle_t body{13, 1, static_cast<uint16_t>(percent < 0 ? 0 : percent), 6};
    xcb_poly_fill_rectangle(x, window, back, 1, &whole);
    if (body.width) xcb_poly_fill_rectangle(x, window, bar, 1, &body);
    xcb_flush(x);
  };
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += period_ms * 1000000L;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    bool exposed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      exposed = exposed || (event->response_type & 0x7f) == XCB_EXPOSE;
      std::free(event);
    }
    if (xcb_connection_has_error(x)) return 0;
    const int percent = LoadPercent(meminfo);
    if (percent != shown || exposed) {
      shown = percent;
      draw(percent);
    }
  }
}
