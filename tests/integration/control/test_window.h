#pragma once

// A plain Xlib top-level window for the X11 tests and the benchmark: titled, classed, naming its
// process in _NET_WM_PID (or another number, or none), and focused whether or not a window
// manager runs.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#undef Status  // Xlib's macro for int; the name is wrenlow::Status in the code that includes this

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace wrenlow::testing {

struct XDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

struct TestWindowOptions {
  std::string title = "Control probe";
  std::string wm_class = "ControlProbe";
  int x = 200, y = 150;
  unsigned width = 640, height = 480;
  long event_mask = 0;  // what the owner wants to read from the window
  std::optional<unsigned long> net_wm_pid = static_cast<unsigned long>(getpid());  // nullopt: no property
};

class TestWindow {
 public:
  explicit TestWindow(const TestWindowOptions& options) : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    // A focus request that races the window manager's mapping fails with BadMatch; that is no
    // reason to end the process, so errors are ignored (the next request will do).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* d = display_.get();
    XSetWindowAttributes attributes{};
    attributes.event_mask = options.event_mask | StructureNotifyMask | FocusChangeMask;
    attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
    window_ = XCreateWindow(d, DefaultRootWindow(d), options.x, options.y, options.width, options.height, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);

    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = options.x;
    hints.y = options.y;
    hints.width = static_cast<int>(options.width);
    hints.height = static_cast<int>(options.height);
    XSetWMNormalHints(d, window_, &hints);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(d, window_, &wm_hints);

    const std::string class_hint = "probe" + std::string(1, '\0') + options.wm_class + std::string(1, '\0');
    XChangeProperty(d, window_, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(class_hint.data()), static_cast<int>(class_hint.size()));
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    XStoreName(d, window_, "probe");  // a WM_NAME that must lose to _NET_WM_NAME
    if (options.net_wm_pid)
      XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&*options.net_wm_pid), 1);
  }

  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // Maps the window and waits until it has the input focus (asking the window manager for it
  // where one runs). Other events that arrive meanwhile are handed to `on_event`. Requests are
  // repeated: a window manager that is still starting may miss the first ones.
  template <class OnEvent>
  void show_focused(OnEvent on_event) {
    Display* d = display_.get();
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (std::chrono::steady_clock::now() < deadline) {
      if (mapped)
        request_focus();
      else
        XMapRaised(d, window_);
      XFlush(d);
      const auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (std::chrono::steady_clock::now() < retry) {
        while (XPending(d)) {
          XEvent event;
          XNextEvent(d, &event);
          if (event.type == MapNotify && event.xmap.window == window_) {
            mapped = true;
            request_focus();
          } else if (event.type == FocusIn && event.xfocus.window == window_) {
            return;
          } else {
            on_event(event);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    throw std::runtime_error("the test window never got the focus");
  }

  void show_focused() {
    show_focused([](const XEvent&) {});
  }

  [[nodiscard]] Display* display() const { return display_.get(); }
  [[nodiscard]] Window window() const { return window_; }

 private:
  void request_focus() {
    Display* d = display_.get();
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window_;
    message.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;  // from a pager: window managers honour it without focus-stealing rules
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
  }

  std::unique_ptr<Display, XDisplayCloser> display_;
  Window window_ = None;
};

}  // namespace wrenlow::testing
