// Synthetic input on X11 through the XTest extension.
//
// Keys become keysyms: named keys, digits and letters (the small letter: no Shift is added) by a
// fixed table, other characters by their keysym (Latin-1 directly, the rest as Unicode keysyms).
// A keysym is sent with the key code that has it at the first level of the current layout, or
// with Shift and the key code that has it at the Shift level ("?" on a US layout); a keysym the
// layout lacks ("é" on a US layout) gets a spare key code mapped to it, kept for the session
// (see X11Session::borrowed_keycodes).
//
// Every request is followed by a round trip, so an X error becomes the failure of the operation
// that caused it, and each event has reached the server before the caller waits.

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "core/text/utf8.h"
#include "platform/linux/x11_desktop.h"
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
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2E: return XK_Delete;
    case 0x5B: return XK_Super_L;
    default: return std::nullopt;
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

// The key code that gives a keysym, and whether Shift must be down for it.
struct KeyStroke {
  KeyCode keycode = 0;
  bool shifted = false;
};

class X11InputSimulator final : public InputSimulator {
 public:
  X11InputSimulator(std::shared_ptr<X11Session> session, Display* display)
      : session_(std::move(session)), display_(display) {}

  ~X11InputSimulator() override {
    X11ErrorTrap trap(display_);
    for (const auto& [keycode, presses] : held_keys_)
      if (presses > 0) XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    for (const auto& [button, presses] : held_buttons_)
      if (presses > 0) XTestFakeButtonEvent(display_, button, False, CurrentTime);
    (void)trap.check("releasing keys");  // nothing more can be done about a failure here
  }

  Status load_keyboard_mapping() {
    XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
    int per = 0;
    XPtr<KeySym> map(XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode_),
                                         max_keycode_ - min_keycode_ + 1, &per));
    if (!map || per <= 0) return fail("cannot read the keyboard mapping");
    keysyms_per_keycode_ = per;
    keymap_.assign(map.get(), map.get() + static_cast<std::size_t>(per) * (max_keycode_ - min_keycode_ + 1));
    shift_keycode_ = find_keycode(XK_Shift_L, 0).value_or(0);
    return {};
  }

  // A key whose character sits on the Shift level gets Shift pressed with it, unless this
  // simulator already holds Shift; that Shift goes up with the last such key.
  Status key_down(const Key& key) override {
    auto stroke = stroke_for(key);
    if (!stroke) return fail(std::move(stroke.error()));
    if (stroke->shifted && held_keys_[shift_keycode_] == 0) {
      if (auto shift = send_key(shift_keycode_, true); !shift) return shift;
      shifted_keys_.push_back(stroke->keycode);
    }
    return send_key(stroke->keycode, true);
  }

  Status key_up(const Key& key) override {
    auto stroke = stroke_for(key);
    if (!stroke) return fail(std::move(stroke.error()));
    if (auto released = send_key(stroke->keycode, false); !released) return released;
    if (auto shifted = std::ranges::find(shifted_keys_, stroke->keycode); shifted != shifted_keys_.end()) {
      shifted_keys_.erase(shifted);
      if (shifted_keys_.empty()) return send_key(shift_keycode_, false);
    }
    return {};
  }

  Status scroll(std::int32_t steps, ScrollAxis axis) override {
    const bool positive = steps > 0;
    const unsigned int button = axis == ScrollAxis::Vertical ? (positive ? kWheelDown : kWheelUp)
                                                             : (positive ? kWheelRight : kWheelLeft);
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

  // The X screen: its origin is (0, 0) of the pointer coordinates.
  Result<DisplaySize> main_display_size() override {
    const int screen = DefaultScreen(display_);
    return DisplaySize{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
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

  Result<KeyStroke> stroke_for(const Key& key) {
    KeySym keysym = NoSymbol;
    if (const auto* named = std::get_if<VirtualKey>(&key)) {
      const auto mapped = keysym_of(*named);
      if (!mapped) return fail("no X key for " + describe(key));
      keysym = *mapped;
    } else {
      keysym = keysym_of(std::get<CharacterKey>(key));
    }
    if (auto plain = find_keycode(keysym, 0)) return KeyStroke{*plain, false};
    if (shift_keycode_ != 0 && keysyms_per_keycode_ > 1)
      if (auto shifted = find_keycode(keysym, 1)) return KeyStroke{*shifted, true};
    auto borrowed = borrow_keycode(keysym, key);
    if (!borrowed) return fail(std::move(borrowed.error()));
    return KeyStroke{*borrowed, false};
  }

  std::optional<KeyCode> find_keycode(KeySym keysym, int level) {
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode)
      if (keysyms_at(keycode)[level] == keysym) return static_cast<KeyCode>(keycode);
    return std::nullopt;
  }

  KeySym* keysyms_at(int keycode) {
    return &keymap_[static_cast<std::size_t>(keycode - min_keycode_) * keysyms_per_keycode_];
  }

  // Maps the keysym on both levels of a key code without keysyms, so Shift does not change it;
  // when none is left, the session's longest-borrowed key code that is not down is reused.
  Result<KeyCode> borrow_keycode(KeySym keysym, const Key& key) {
    auto& borrowed = session_->borrowed_keycodes();
    std::optional<KeyCode> spare;
    for (int keycode = max_keycode_; keycode >= min_keycode_ && !spare; --keycode) {
      const KeySym* syms = keysyms_at(keycode);
      if (std::all_of(syms, syms + keysyms_per_keycode_, [](KeySym s) { return s == NoSymbol; }) &&
          held_keys_[static_cast<KeyCode>(keycode)] == 0)
        spare = static_cast<KeyCode>(keycode);
    }
    for (auto loan = borrowed.begin(); !spare && loan != borrowed.end(); ++loan)
      if (held_keys_[loan->keycode] == 0) spare = loan->keycode;
    if (!spare) return fail("no free key code to type " + describe(key));

    std::vector<KeySym> mapping(static_cast<std::size_t>(keysyms_per_keycode_), NoSymbol);
    mapping[0] = keysym;
    if (keysyms_per_keycode_ > 1) mapping[1] = keysym;
    X11ErrorTrap trap(display_);
    XChangeKeyboardMapping(display_, *spare, keysyms_per_keycode_, mapping.data(), 1);
    if (auto changed = trap.check("mapping a key code for " + describe(key)); !changed)
      return fail(std::move(changed.error()));
    std::copy(mapping.begin(), mapping.end(), keysyms_at(*spare));
    std::erase_if(borrowed, [&](const X11Session::BorrowedKeycode& loan) { return loan.keycode == *spare; });
    borrowed.push_back({*spare, keysym});
    return *spare;
  }

  std::shared_ptr<X11Session> session_;  // keeps the connection open while the simulator lives
  Display* display_;
  int min_keycode_ = 0, max_keycode_ = -1, keysyms_per_keycode_ = 0;
  std::vector<KeySym> keymap_;  // the layout when the simulator was made, plus our own changes
  KeyCode shift_keycode_ = 0;
  std::map<KeyCode, int> held_keys_;
  std::map<unsigned int, int> held_buttons_;
  std::vector<KeyCode> shifted_keys_;  // keys down that brought their own Shift
};

}  // namespace

InputSimulatorFactory make_x11_input_simulator_factory(std::shared_ptr<X11Session> session) {
  return [session]() -> Result<std::unique_ptr<InputSimulator>> {
    auto display = session->display();
    if (!display) return fail(std::move(display.error()));
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(*display, &event_base, &error_base, &major, &minor))
      return fail("the X server has no XTest extension");
    auto simulator = std::make_unique<X11InputSimulator>(session, *display);
    if (auto mapping = simulator->load_keyboard_mapping(); !mapping) return fail(std::move(mapping.error()));
    return simulator;
  };
}

}  // namespace wrenlow
