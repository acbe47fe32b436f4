// The application the main-road test controls: an X client that owns a focused window and writes
// every key it receives to stdout, one line each, until its stdin closes:
//   ready WINDOW
//   key press|release KEYSYM WALL_MS     (WALL_MS: the wall clock when the client read the event,
//                                          in milliseconds with a fractional part)
//   end
// Usage: road_key_client [TITLE]

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "integration/control/test_window.h"

namespace {

double wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void report(const XEvent& event) {
  if (event.type == KeyPress || event.type == KeyRelease) {
    XKeyEvent key = event.xkey;
    const char* name = XKeysymToString(XLookupKeysym(&key, 0));
    std::printf("key %s %s %.3f\n", event.type == KeyPress ? "press" : "release", name ? name : "NoSymbol", wall_ms());
    std::fflush(stdout);
  } else if (event.type == MappingNotify) {
    XMappingEvent mapping = event.xmapping;
    XRefreshKeyboardMapping(&mapping);  // so remapped key codes are named by their new keysym
  }
}

void drain(Display* display) {
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    report(event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  wrenlow::testing::TestWindowOptions options;
  options.title = argc > 1 ? argv[1] : "Flashcards";
  options.wm_class = "RoadKeyClient";
  options.event_mask = KeyPressMask | KeyReleaseMask;
  wrenlow::testing::TestWindow window(options);
  window.show_focused(report);
  std::printf("ready %lu\n", window.window());
  std::fflush(stdout);

  Display* display = window.display();
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    drain(display);
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  XSync(display, False);
  drain(display);
  std::printf("end\n");
  return 0;
}
