#pragma once

// Xlib support shared by the X11 backends. Included only by src/platform/linux/*.cpp.

// Every X header the backends use comes in here, before Xlib's `Status` macro (an int) is dropped,
// so that the name means wrenlow::Status in our code. Include no X header after this one.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#undef Status

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace wrenlow {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

class X11Session {
 public:
  explicit X11Session(std::string display_name) : display_name_(std::move(display_name)) {}
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // The open connection, with events that piled up since the last use handled (keyboard-mapping
  // changes refresh Xlib's cache); fails with a display text when the server cannot be reached.
  [[nodiscard]] Result<Display*> display();

  // Spare key codes the simulators mapped to characters the layout lacks, oldest first. They keep
  // their keysym for the life of the session rather than one request: every mapping change makes
  // every client (the window manager included) reload its keymap and re-grab its keys, which
  // delays input that follows, and a client that reads the map after it was put back would see
  // no keysym for the key it just got. give_back_keycodes (also run by the destructor) empties
  // those still mapped to our keysym.
  struct BorrowedKeycode {
    KeyCode keycode;
    KeySym keysym;
  };
  [[nodiscard]] std::vector<BorrowedKeycode>& borrowed_keycodes() { return borrowed_; }
  void give_back_keycodes();

 private:
  std::string display_name_;
  DisplayHandle display_;
  std::vector<BorrowedKeycode> borrowed_;
};

// Catches the X errors of one display while it lives, instead of Xlib's default handler (which
// ends the process) or the toolkit's. Errors of other displays go on to the handler that was
// installed before. Traps nest; they belong to the thread that creates them.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits until the server has handled every request sent so far and reports the first error it
  // raised since the last check: "{doing}: {X error text}". Clears the error.
  [[nodiscard]] Status check(std::string_view doing);

 private:
  static int on_error(Display* display, XErrorEvent* event);

  Display* display_;
  X11ErrorTrap* outer_;
  int (*previous_)(Display*, XErrorEvent*);
  std::optional<XErrorEvent> first_error_;
};

// One window property as Xlib returns it; format-32 items are `long`s, whatever their type.
struct WindowProperty {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  XPtr<unsigned char> data;

  [[nodiscard]] std::string_view bytes() const;                   // format 8
  [[nodiscard]] std::optional<unsigned long> first_long() const;  // format 32, at least one item
};

// nullopt when the window has no such property (or it cannot be read).
[[nodiscard]] std::optional<WindowProperty> read_window_property(Display* display, Window window, Atom property);

[[nodiscard]] Atom intern_atom(Display* display, const char* name);

}  // namespace wrenlow
