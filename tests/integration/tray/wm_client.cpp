// What the tray tests need from the X server and the window manager. Prints JSON.
//
//   wm_client clients        the managed windows in the order they were mapped (_NET_CLIENT_LIST):
//                            [{"id":..,"title":..,"viewable":..}, ...]
//   wm_client active         {"id":..} of the window the window manager made active
//   wm_client close ID       sends the window WM_DELETE_WINDOW, as a window manager does when the
//                            user clicks the close button or presses Alt+F4
//   wm_client wait-gone ID   prints {"watching":ID}, then {"gone":ID} as soon as the window is
//                            destroyed (its program closed it or ended)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;
struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

std::vector<Window> window_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  std::vector<Window> windows;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, XA_WINDOW, &type, &format,
                         &count, &after, &raw) != Success)
    return windows;
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (type != XA_WINDOW || format != 32) return windows;
  const auto* ids = reinterpret_cast<const unsigned long*>(raw);
  windows.assign(ids, ids + count);
  return windows;
}

std::string title_of(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &raw) == Success &&
      raw != nullptr) {
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    return std::string(reinterpret_cast<const char*>(raw), count);
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    std::unique_ptr<char, XFreeDeleter> owned(name);
    return name;
  }
  return "";
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

int clients(Display* display) {
  json out = json::array();
  for (Window window : window_property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST"))
    out.push_back({{"id", window}, {"title", title_of(display, window)}, {"viewable", viewable(display, window)}});
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

int active(Display* display) {
  auto windows = window_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
  std::printf("%s\n", json{{"id", windows.empty() ? 0ul : windows.front()}}.dump().c_str());
  return 0;
}

int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(display, window, False, NoEventMask, &event)) return 1;
  XSync(display, False);
  std::printf("%s\n", json{{"sent", window}}.dump().c_str());
  return 0;
}

int wait_gone(Display* display, Window window) {
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
  std::printf("%s\n", json{{"watching", window}}.dump().c_str());
  std::fflush(stdout);
  if (exists) {
    XEvent event{};
    do {
      XNextEvent(display, &event);
    } while (event.type != DestroyNotify || event.xdestroywindow.window != window);
  }
  std::printf("%s\n", json{{"gone", window}}.dump().c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "wm_client: no X display\n");
    return 1;
  }
  // A window that is already gone is an answer here, not a reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "clients" && argc == 2) return clients(display.get());
  if (mode == "active" && argc == 2) return active(display.get());
  if (mode == "close" && argc == 3) return close(display.get(), std::strtoul(argv[2], nullptr, 0));
  if (mode == "wait-gone" && argc == 3) return wait_gone(display.get(), std::strtoul(argv[2], nullptr, 0));
  std::fprintf(stderr, "usage: wm_client clients | active | close ID | wait-gone ID\n");
  return 2;
}
