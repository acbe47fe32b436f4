#pragma once

// The active keyboard layout as the X server's XKB keymap describes it, read for the input
// simulator: which key code gives a keysym, at which shift level, and which modifiers select that
// level. Included only by src/platform/linux/*.cpp.

#include <optional>
#include <vector>

#include "platform/linux/x11_session.h"

namespace wrenlow {

class X11Keymap {
 public:
  // The keymap and the layout group in use at the time of the call.
  [[nodiscard]] static Result<X11Keymap> read(Display* display);

  // A key code and the modifier mask (real modifiers) that must be down for it to give the keysym.
  struct Placement {
    KeyCode keycode = 0;
    unsigned modifiers = 0;
  };

  // Where the active layout types `keysym`: the placement needing the fewest modifiers, among
  // those whose modifiers have a key to press (see modifier_key).
  [[nodiscard]] std::optional<Placement> typing(KeySym keysym) const;

  // The key that carries `keysym` on any level, the lowest level of the active group first, then
  // the other groups: a key named by what it is (a digit, a letter, Home), pressed as it is.
  [[nodiscard]] std::optional<KeyCode> key_carrying(KeySym keysym) const;

  // A key that sets the one modifier `bit` while it is down (Shift, ISO_Level3_Shift, ...), or 0.
  [[nodiscard]] KeyCode modifier_key(unsigned bit) const;

  // The modifiers a key belongs to in the modifier map.
  [[nodiscard]] unsigned modifiers_of(KeyCode keycode) const;

  // Key codes that carry no keysym at all, highest first.
  [[nodiscard]] std::vector<KeyCode> empty_keycodes() const;

  // Records that `keycode` now gives `keysym` on every level and group (after the caller mapped it).
  void lend(KeyCode keycode, KeySym keysym);

 private:
  struct Symbol {
    KeySym keysym;
    KeyCode keycode;
    bool active_group;
    int level;
    std::optional<unsigned> modifiers;  // none: no modifier combination reaches the level
  };

  std::vector<Symbol> symbols_;
  std::vector<unsigned> modmap_;   // by key code
  std::vector<bool> has_symbols_;  // by key code
  KeyCode modifier_keys_[8] = {};
  int min_keycode_ = 8;
};

}  // namespace wrenlow
