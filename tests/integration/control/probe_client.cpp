// An X client that owns a focused window and writes every key and button event it receives to
// stdout, one line each, until its stdin closes:
//   ready WINDOW X Y WIDTH HEIGHT      (the window's inner rectangle in root coordinates)
//   key press|release KEYSYM TIME KEYCODE STATE TYPED
//       KEYSYM: the key's first-level keysym name; TIME: server ms; STATE: the modifier state
//       in hex; TYPED: the keysym name the key gives in that state, as the layout has it
//   button press|release BUTTON ROOT_X ROOT_Y TIME
//   end
// Usage: probe_client [TITLE [--pid=N | --no-pid] [--retain]]
//   --pid, --no-pid: the window's _NET_WM_PID (its own by default)
//   --retain: the window stays on the server after the client ends (RetainPermanent)

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/XKBlib.h>

#include "integration/control/test_window.h"

namespace {

void report(const XEvent& event) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease: {
      XKeyEvent key = event.xkey;
      const KeySym keysym = XLookupKeysym(&key, 0);
      const char* name = XKeysymToString(keysym);
      KeySym typed = NoSymbol;
      unsigned int consumed = 0;
      XkbLookupKeySym(key.display, static_cast<KeyCode>(key.keycode), key.state, &consumed, &typed);
      const char* typed_name = XKeysymToString(typed);
      std::printf("key %s %s %lu %u 0x%x %s\n", event.type == KeyPress ? "press" : "release", name ? name : "NoSymbol",
                  static_cast<unsigned long>(key.time), key.keycode, key.state, typed_name ? typed_name : "NoSymbol");
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      std::printf("button %s %u %d %d %lu\n", event.type == ButtonPress ? "press" : "release", event.xbutton.button,
                  event.xbutton.x_root, event.xbutton.y_root, static_cast<unsigned long>(event.xbutton.time));
      break;
    case MappingNotify: {
      XMappingEvent mapping = event.xmapping;
      XRefreshKeyboardMapping(&mapping);  // so remapped key codes are named by their new keysym
      break;
    }
    default:
      break;
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  wrenlow::testing::TestWindowOptions options;
  if (argc > 1) options.title = argv[1];
  bool retain = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-pid")
      options.net_wm_pid.reset();
    else if (option.starts_with("--pid="))
      options.net_wm_pid = std::stoul(option.substr(6));
    else if (option == "--retain")
      retain = true;
  }
  options.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
  wrenlow::testing::TestWindow window(options);
  window.show_focused(report);

  Display* display = window.display();
  if (retain) XSetCloseDownMode(display, RetainPermanent);
  int x = 0, y = 0;
  Window child = None;
  XTranslateCoordinates(display, window.window(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window.window(), &attributes);
  std::printf("ready %lu %d %d %d %d\n", window.window(), x, y, attributes.width, attributes.height);
  std::fflush(stdout);

  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      report(event);
    }
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  // The driver closed stdin after its last request: a round trip collects every event the
  // server delivered before that.
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    report(event);
  }
  std::printf("end\n");
  return 0;
}
