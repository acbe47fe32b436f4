#include "platform/linux/x11_session.h"

#include "platform/linux/x11_desktop.h"

namespace wrenlow {
namespace {

thread_local X11ErrorTrap* innermost_trap = nullptr;

// Largest property we read, in 32-bit units: far above any title or class name.
constexpr long kMaxPropertyLongs = 1 << 16;

}  // namespace

std::shared_ptr<X11Session> make_x11_session(std::string display_name) {
  return std::make_shared<X11Session>(std::move(display_name));
}

void give_back_borrowed_keycodes(X11Session& session) { session.give_back_keycodes(); }

X11Session::~X11Session() { give_back_keycodes(); }

void X11Session::give_back_keycodes() {
  if (!display_ || borrowed_.empty()) return;
  Display* display = display_.get();
  X11ErrorTrap trap(display);
  for (const BorrowedKeycode& borrowed : borrowed_) {
    int per = 0;
    XPtr<KeySym> current(XGetKeyboardMapping(display, borrowed.keycode, 1, &per));
    if (!current || per <= 0 || current.get()[0] != borrowed.keysym) continue;  // someone else's now
    std::vector<KeySym> empty(static_cast<std::size_t>(per), NoSymbol);
    XChangeKeyboardMapping(display, borrowed.keycode, per, empty.data(), 1);
  }
  borrowed_.clear();
  (void)trap.check("giving back borrowed key codes");  // nothing more to do at this point
}

Result<Display*> X11Session::display() {
  if (!display_) {
    const char* name = display_name_.empty() ? nullptr : display_name_.c_str();
    display_.reset(XOpenDisplay(name));
    if (!display_) {
      const char* shown = XDisplayName(name);
      if (!shown || !*shown) return fail("no X display is set (DISPLAY is empty)");
      return fail("cannot open X display \"" + std::string(shown) + "\"");
    }
  }
  Display* display = display_.get();
  // Nothing selects events on this connection, but every client gets MappingNotify; reading them
  // keeps the queue empty and Xlib's keymap cache current.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
  }
  return display;
}

namespace {

// A round trip only when some request has not been answered yet: requests with replies (most of
// what the query sends) are done once their reply is in, so most traps cost no extra trip.
void sync_if_pending(Display* display) {
  if (XNextRequest(display) - 1 > XLastKnownRequestProcessed(display)) XSync(display, False);
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(innermost_trap), previous_(nullptr) {
  sync_if_pending(display_);  // errors of earlier requests are not ours to report
  previous_ = XSetErrorHandler(&X11ErrorTrap::on_error);
  innermost_trap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  sync_if_pending(display_);
  XSetErrorHandler(previous_);
  innermost_trap = outer_;
}

int X11ErrorTrap::on_error(Display* display, XErrorEvent* event) {
  for (X11ErrorTrap* trap = innermost_trap; trap; trap = trap->outer_) {
    if (trap->display_ != display) continue;
    if (!trap->first_error_) trap->first_error_ = *event;
    return 0;
  }
  // Not one of ours: hand it to whatever handled errors before the outermost trap.
  X11ErrorTrap* outermost = innermost_trap;
  while (outermost && outermost->outer_) outermost = outermost->outer_;
  return outermost && outermost->previous_ ? outermost->previous_(display, event) : 0;
}

Status X11ErrorTrap::check(std::string_view doing) {
  sync_if_pending(display_);
  if (!first_error_) return {};
  char text[256] = {};
  XGetErrorText(display_, first_error_->error_code, text, sizeof text);
  const int request = first_error_->request_code;
  first_error_.reset();
  return fail(std::string(doing) + ": " + text + " (request " + std::to_string(request) + ")");
}

std::string_view WindowProperty::bytes() const {
  if (format != 8 || !data) return {};
  return {reinterpret_cast<const char*>(data.get()), count};
}

std::optional<unsigned long> WindowProperty::first_long() const {
  if (format != 32 || count == 0 || !data) return std::nullopt;
  return reinterpret_cast<const unsigned long*>(data.get())[0];
}

std::optional<WindowProperty> read_window_property(Display* display, Window window, Atom property) {
  WindowProperty value;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, kMaxPropertyLongs, False, AnyPropertyType,
                                        &value.type, &value.format, &value.count, &bytes_after, &data);
  value.data.reset(data);
  if (status != Success || value.type == None) return std::nullopt;
  return value;
}

Atom intern_atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace wrenlow
