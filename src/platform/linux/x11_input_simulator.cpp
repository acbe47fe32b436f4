// Synthetic input on X11 through the XTest extension.
//
// Keys become keysyms: named keys, digits and letters by a fixed table, other characters by their
// keysym (Latin-1 directly, the rest as Unicode keysyms). Where a key goes is read from the
// server's XKB keymap, as the active layout has it when the simulator is made:
// - a named key, digit or letter is the key that carries it, pressed as it is: no modifier is
//   added, so "1" on a layout with the digits on the Shift level (French AZERTY) is the "1" key
//   without Shift, and Ctrl with it stays Ctrl+1;
// - another character is sent at its level (found by its keysym, or by its older keysym where it
//   has one: EuroSign for "€"), the modifiers of that level (Shift, AltGr) going down just
//   before its press and up just after it, so they apply to that key alone ("?" then "a" types
//   "?a"); modifiers the request already holds are not pressed again;
// - a character the layout lacks ("é" on a US layout) gets a spare key code mapped to it, kept
//   for the session (see X11Session::borrowed_keycodes).
//
// Every request is followed by a round trip, so an X error becomes the failure of the operation
// that caused it, and each event has reached the server before the caller waits.

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "core/text/utf8.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_keymap.h"
#include "platform/linux/x11_session.h"

namespace wrenlow {
namespace {

constexpr unsigned int kLeftButton = 1;
constexpr unsigned int kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;
constexpr KeySym kUnicodeKeysymBase = 0x01000000;
// Longest wait for a click to get through another program's pointer grab.
constexpr std::chrono::milliseconds kHeldPointerWait{500};

std::optional<KeySym> keysym_of(VirtualKey key) {
  const unsigned code = key.code;
  if (code >= 0x30 && code <= 0x39) return XK_0 + (code - 0x30);
  if (code >= 0x41 && code <= 0x5A) return XK_a + (code - 0x41);
  if (code >= 0x70 && code <= 0x7B) return XK_F1 + (code - 0x70);
  switch (code) {
    case 0x08:
      return XK_BackSpace;
    case 0x09:
      return XK_Tab;
    case 0x0D:
      return XK_Return;
    case 0x10:
      return XK_Shift_L;
    case 0x11:
      return XK_Control_L;
    case 0x12:
      return XK_Alt_L;
    case 0x1B:
      return XK_Escape;
    case 0x20:
      return XK_space;
    case 0x21:
      return XK_Prior;
    case 0x22:
      return XK_Next;
    case 0x23:
      return XK_End;
    case 0x24:
      return XK_Home;
    case 0x25:
      return XK_Left;
    case 0x26:
      return XK_Up;
    case 0x27:
      return XK_Right;
    case 0x28:
      return XK_Down;
    case 0x2E:
      return XK_Delete;
    case 0x5B:
      return XK_Super_L;
    default:
      return std::nullopt;
  }
}

KeySym keysym_of(CharacterKey key) {
  const char32_t c = key.scalar;
  // The control characters that have keys of their own (Backspace, Tab, Linefeed, Return, Escape).
  if (c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1B) return 0xFF00 | c;
  if (c == 0x7F) return XK_Delete;
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return kUnicodeKeysymBase | c;
}

std::string describe(const Key& key) {
  if (const auto* named = std::get_if<VirtualKey>(&key)) return "virtual key " + std::to_string(named->code);
  std::string text = "\"";
  append_utf8(text, std::get<CharacterKey>(key).scalar);
  return text + "\"";
}

struct MonitorsDeleter {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

// The key code that gives a keysym, and the modifiers (a real modifier mask) its level needs.
struct KeyStroke {
  KeyCode keycode = 0;
  unsigned modifiers = 0;
};

class X11InputSimulator final : public InputSimulator {
 public:
  X11InputSimulator(std::shared_ptr<X11Session> session, Display* display, X11Keymap keymap)
      : session_(std::move(session)), display_(display), keymap_(std::move(keymap)) {}

  ~X11InputSimulator() override {
    X11ErrorTrap trap(display_);
    for (const auto& [keycode, presses] : held_keys_)
      if (presses > 0) XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    for (const auto& [button, presses] : held_buttons_)
      if (presses > 0) XTestFakeButtonEvent(display_, button, False, CurrentTime);
    (void)trap.check("releasing keys");  // nothing more can be done about a failure here
  }

  Status key_down(const Key& key) override {
    auto stroke = stroke_for(key);
    if (!stroke) return fail(std::move(stroke.error()));
    std::vector<KeyCode> level_keys;
    const unsigned held = held_modifiers();
    Status pressed;
    for (unsigned bit = 0; bit < 8 && pressed; ++bit) {
      if ((stroke->modifiers & (1u << bit)) == 0 || (held & (1u << bit)) != 0) continue;
      const KeyCode modifier = keymap_.modifier_key(bit);
      pressed = send_key(modifier, true);
      level_keys.push_back(modifier);  // also when refused: it may be down all the same
    }
    if (pressed) pressed = send_key(stroke->keycode, true);
    for (auto modifier = level_keys.rbegin(); modifier != level_keys.rend(); ++modifier)
      if (auto released = send_key(*modifier, false); !released && pressed) pressed = std::move(released);
    return pressed;
  }

  Status key_up(const Key& key) override {
    auto stroke = stroke_for(key);
    if (!stroke) return fail(std::move(stroke.error()));
    return send_key(stroke->keycode, false);
  }

  Status scroll(std::int32_t steps, ScrollAxis axis) override {
    const bool positive = steps > 0;
    const unsigned int button =
        axis == ScrollAxis::Vertical ? (positive ? kWheelDown : kWheelUp) : (positive ? kWheelRight : kWheelLeft);
    const std::int64_t notches = positive ? steps : -static_cast<std::int64_t>(steps);
    X11ErrorTrap trap(display_);
    for (std::int64_t i = 0; i < notches; ++i) {
      if (!XTestFakeButtonEvent(display_, button, True, CurrentTime) ||
          !XTestFakeButtonEvent(display_, button, False, CurrentTime))
        return fail("the X server refused a wheel event");
    }
    return trap.check("scrolling");
  }

  Status move_pointer_to(ScreenPoint point) override {
    X11ErrorTrap trap(display_);
    if (!XTestFakeMotionEvent(display_, DefaultScreen(display_), point.x, point.y, CurrentTime))
      return fail("the X server refused a pointer move");
    return trap.check("moving the pointer");
  }

  Result<ScreenPoint> pointer_position() override {
    X11ErrorTrap trap(display_);
    Window root = None, child = None;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    const bool on_screen = XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y,
                                         &window_x, &window_y, &mask);
    if (auto errors = trap.check("reading the pointer position"); !errors) return fail(std::move(errors.error()));
    if (!on_screen) return fail("the pointer is on another screen");
    return ScreenPoint{root_x, root_y};
  }

  // The primary monitor (RandR), asked for each time: monitors come and go, and the user may
  // choose another primary one. Without RandR's monitors, the X screen at its current size.
  Result<DisplayArea> primary_display() override {
    const Window root = DefaultRootWindow(display_);
    X11ErrorTrap trap(display_);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display_, &event_base, &error_base) && XRRQueryVersion(display_, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
      int count = 0;
      std::unique_ptr<XRRMonitorInfo, MonitorsDeleter> monitors(XRRGetMonitors(display_, root, True, &count));
      if (monitors && count > 0) {
        const XRRMonitorInfo* chosen = std::find_if(monitors.get(), monitors.get() + count,
                                                    [](const XRRMonitorInfo& monitor) { return monitor.primary; });
        if (chosen == monitors.get() + count) chosen = monitors.get();  // none is marked: the first
        return DisplayArea{chosen->x, chosen->y, chosen->width, chosen->height};
      }
    }
    Window root_return = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, root, &root_return, &x, &y, &width, &height, &border, &depth);
    if (auto read = trap.check("reading the screen size"); !read) return fail(std::move(read.error()));
    return DisplayArea{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  }

  // A window manager may hold pointer events under a synchronous grab (openbox does for a click
  // on a client until it has raised it). Until the held events go through, the pointer must not
  // move, or the release lands elsewhere and the click turns into a drag; so each half of the
  // click waits for the server's button state to show it.
  Status click_left() override {
    if (auto pressed = send_button(kLeftButton, true); !pressed) return pressed;
    if (auto down = await_left_button(true); !down) return down;
    if (auto released = send_button(kLeftButton, false); !released) return released;
    return await_left_button(false);
  }

 private:
  Status await_left_button(bool down) {
    const auto deadline = std::chrono::steady_clock::now() + kHeldPointerWait;
    for (;;) {
      Window root = None, child = None;
      int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
      unsigned int mask = 0;
      XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &window_x, &window_y,
                    &mask);
      if (((mask & Button1Mask) != 0) == down) return {};
      if (std::chrono::steady_clock::now() >= deadline)
        return fail(std::string("the left button ") + (down ? "press" : "release") +
                    " is held up by another program's pointer grab");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  Status send_button(unsigned int button, bool press) {
    X11ErrorTrap trap(display_);
    if (press) ++held_buttons_[button];  // counted before sending: a press that errs may still be down
    if (!XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime))
      return fail("the X server refused a button event");
    if (auto sent = trap.check(press ? "pressing the left button" : "releasing the left button"); !sent) return sent;
    if (!press) --held_buttons_[button];
    return {};
  }

  Status send_key(KeyCode keycode, bool press) {
    X11ErrorTrap trap(display_);
    if (press) ++held_keys_[keycode];
    if (!XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime))
      return fail("the X server refused a key event");
    if (auto sent = trap.check(press ? "pressing a key" : "releasing a key"); !sent) return sent;
    if (!press && held_keys_[keycode] > 0) --held_keys_[keycode];
    return {};
  }

  // The modifiers of the keys this simulator holds down.
  unsigned held_modifiers() const {
    unsigned mask = 0;
    for (const auto& [keycode, presses] : held_keys_)
      if (presses > 0) mask |= keymap_.modifiers_of(keycode);
    return mask;
  }

  Result<KeyStroke> stroke_for(const Key& key) {
    KeySym keysym = NoSymbol;
    if (const auto* named = std::get_if<VirtualKey>(&key)) {
      const auto mapped = keysym_of(*named);
      if (!mapped) return fail("no X key for " + describe(key));
      keysym = *mapped;
      if (auto carrying = keymap_.key_carrying(keysym)) return KeyStroke{*carrying, 0};
    } else {
      const char32_t character = std::get<CharacterKey>(key).scalar;
      keysym = keysym_of(std::get<CharacterKey>(key));
      if (auto placed = keymap_.typing(keysym)) return KeyStroke{placed->keycode, placed->modifiers};
      // Layouts name most characters beyond Latin-1 by their older keysyms (EuroSign, Cyrillic_a).
      if (const KeySym legacy = xkb_utf32_to_keysym(character); legacy != NoSymbol && legacy != keysym)
        if (auto placed = keymap_.typing(legacy)) return KeyStroke{placed->keycode, placed->modifiers};
    }
    auto borrowed = borrow_keycode(keysym, key);
    if (!borrowed) return fail(std::move(borrowed.error()));
    return KeyStroke{*borrowed, 0};
  }

  // Maps the keysym on the first two levels of a key code without keysyms, so Shift does not
  // change it; when none is left, the session's longest-borrowed key code that is not down is
  // reused.
  Result<KeyCode> borrow_keycode(KeySym keysym, const Key& key) {
    auto& borrowed = session_->borrowed_keycodes();
    std::optional<KeyCode> spare;
    for (KeyCode keycode : keymap_.empty_keycodes())
      if (held_keys_[keycode] == 0) {
        spare = keycode;
        break;
      }
    for (auto loan = borrowed.begin(); !spare && loan != borrowed.end(); ++loan)
      if (held_keys_[loan->keycode] == 0) spare = loan->keycode;
    if (!spare) return fail("no free key code to type " + describe(key));

    X11ErrorTrap trap(display_);
    int per = 0;
    XPtr<KeySym> current(XGetKeyboardMapping(display_, *spare, 1, &per));
    if (!current || per <= 0) return fail("cannot read the keyboard mapping");
    std::vector<KeySym> mapping(static_cast<std::size_t>(per), NoSymbol);
    mapping[0] = keysym;
    if (per > 1) mapping[1] = keysym;
    XChangeKeyboardMapping(display_, *spare, per, mapping.data(), 1);
    if (auto changed = trap.check("mapping a key code for " + describe(key)); !changed)
      return fail(std::move(changed.error()));
    keymap_.lend(*spare, keysym);
    std::erase_if(borrowed, [&](const X11Session::BorrowedKeycode& loan) { return loan.keycode == *spare; });
    borrowed.push_back({*spare, keysym});
    return *spare;
  }

  std::shared_ptr<X11Session> session_;  // keeps the connection open while the simulator lives
  Display* display_;
  X11Keymap keymap_;  // the layout when the simulator was made, plus the key codes it borrowed
  std::map<KeyCode, int> held_keys_;
  std::map<unsigned int, int> held_buttons_;
};

}  // namespace

InputSimulatorFactory make_x11_input_simulator_factory(std::shared_ptr<X11Session> session) {
  return [session]() -> Result<std::unique_ptr<InputSimulator>> {
    auto display = session->display();
    if (!display) return fail(std::move(display.error()));
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(*display, &event_base, &error_base, &major, &minor))
      return fail("the X server has no XTest extension");
    auto keymap = X11Keymap::read(*display);
    if (!keymap) return fail(std::move(keymap.error()));
    return std::make_unique<X11InputSimulator>(session, *display, std::move(*keymap));
  };
}

}  // namespace wrenlow
