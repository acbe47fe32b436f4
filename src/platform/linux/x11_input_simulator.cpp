// Synthetic input on X11 through the XTest extension.
//
// Keys become keysyms: named keys, digits and letters (the small letter: no Shift is added) by a
// fixed table, other characters by their keysym (Latin-1 directly, the rest as Unicode keysyms).
// A keysym is sent with the key code that has it at the first level of the current layout, so
// no modifier is needed; a keysym the layout lacks at that level ("?" on a US layout, "é") gets
// a spare key code remapped to it for the life of the simulator, and the key code is emptied
// again when the simulator goes.
//
// Every request is followed by a round trip, so an X error becomes the failure of the operation
// that caused it, and each event has reached the server before the caller waits.

#include <map>
#include <vector>

#include "lib/text/utf8.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_session.h"

namespace wrenlow {
namespace {

constexpr unsigned int kLeftButton = 1;
constexpr unsigned int kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;
constexpr KeySym kUnicodeKeysymBase = 0x01000000;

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
    for (const auto& [keycode, keysym] : remapped_) {
      std::vector<KeySym> empty(static_cast<std::size_t>(keysyms_per_keycode_), NoSymbol);
      XChangeKeyboardMapping(display_, keycode, keysyms_per_keycode_, empty.data(), 1);
    }
    (void)trap.check("restoring the keyboard mapping");
  }

  Status load_keyboard_mapping() {
    XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
    int per = 0;
    XPtr<KeySym> map(XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode_),
                                         max_keycode_ - min_keycode_ + 1, &per));
    if (!map || per <= 0) return fail("cannot read the keyboard mapping");
    keysyms_per_keycode_ = per;
    keymap_.assign(map.get(), map.get() + static_cast<std::size_t>(per) * (max_keycode_ - min_keycode_ + 1));
    return {};
  }

  Status key_down(const Key& key) override { return send_key(key, true); }
  Status key_up(const Key& key) override { return send_key(key, false); }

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

  Result<DisplaySize> main_display_size() override {
    const int screen = DefaultScreen(display_);
    return DisplaySize{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
  }

  Status click_left() override {
    X11ErrorTrap trap(display_);
    if (auto pressed = send_button(kLeftButton, true, trap); !pressed) return pressed;
    return send_button(kLeftButton, false, trap);
  }

 private:
  Status send_button(unsigned int button, bool press, X11ErrorTrap& trap) {
    if (press) ++held_buttons_[button];  // remembered before sending: a press that errs may still count
    if (!XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime))
      return fail("the X server refused a button event");
    if (auto sent = trap.check(press ? "pressing the left button" : "releasing the left button"); !sent) return sent;
    if (!press) --held_buttons_[button];
    return {};
  }

  Status send_key(const Key& key, bool press) {
    auto keycode = keycode_for(key);
    if (!keycode) return fail(std::move(keycode.error()));
    X11ErrorTrap trap(display_);
    if (press) ++held_keys_[*keycode];
    if (!XTestFakeKeyEvent(display_, *keycode, press ? True : False, CurrentTime))
      return fail("the X server refused a key event");
    if (auto sent = trap.check(press ? "pressing a key" : "releasing a key"); !sent) return sent;
    if (!press && held_keys_[*keycode] > 0) --held_keys_[*keycode];
    return {};
  }

  Result<KeyCode> keycode_for(const Key& key) {
    KeySym keysym = NoSymbol;
    if (const auto* named = std::get_if<VirtualKey>(&key)) {
      const auto mapped = keysym_of(*named);
      if (!mapped) return fail("no X key for " + describe(key));
      keysym = *mapped;
    } else {
      keysym = keysym_of(std::get<CharacterKey>(key));
    }
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode)
      if (keysyms_at(keycode)[0] == keysym) return static_cast<KeyCode>(keycode);
    return remap_spare_keycode(keysym, key);
  }

  KeySym* keysyms_at(int keycode) {
    return &keymap_[static_cast<std::size_t>(keycode - min_keycode_) * keysyms_per_keycode_];
  }

  // Puts the keysym on both levels of an unused key code, so Shift does not change it.
  Result<KeyCode> remap_spare_keycode(KeySym keysym, const Key& key) {
    for (int keycode = max_keycode_; keycode >= min_keycode_; --keycode) {
      KeySym* syms = keysyms_at(keycode);
      bool unused = true;
      for (int level = 0; level < keysyms_per_keycode_; ++level) unused = unused && syms[level] == NoSymbol;
      if (!unused || held_keys_.contains(static_cast<KeyCode>(keycode))) continue;

      std::vector<KeySym> mapping(static_cast<std::size_t>(keysyms_per_keycode_), NoSymbol);
      mapping[0] = keysym;
      if (keysyms_per_keycode_ > 1) mapping[1] = keysym;
      X11ErrorTrap trap(display_);
      XChangeKeyboardMapping(display_, keycode, keysyms_per_keycode_, mapping.data(), 1);
      if (auto changed = trap.check("remapping a key code for " + describe(key)); !changed)
        return fail(std::move(changed.error()));
      std::copy(mapping.begin(), mapping.end(), syms);
      remapped_[static_cast<KeyCode>(keycode)] = keysym;
      return static_cast<KeyCode>(keycode);
    }
    return fail("no free key code to type " + describe(key));
  }

  std::shared_ptr<X11Session> session_;  // keeps the connection open while the simulator lives
  Display* display_;
  int min_keycode_ = 0, max_keycode_ = -1, keysyms_per_keycode_ = 0;
  std::vector<KeySym> keymap_;
  std::map<KeyCode, int> held_keys_;
  std::map<unsigned int, int> held_buttons_;
  std::map<KeyCode, KeySym> remapped_;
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
