#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace wrenlow {

// A keyboard shortcut in the page's notation: modifiers and one key joined by "+", as in
// "CommandOrControl+Shift+F". Parts are case-insensitive and may be padded with spaces.
//
// Modifiers: "CommandOrControl" (also "CmdOrCtrl", "CommandOrCtrl", "CmdOrControl") and
// "Control"/"Ctrl" mean Control on this desktop; "Shift"; "Alt"/"Option"; "Super"/"Meta"/
// "Command"/"Cmd" mean the Super (logo) key.
// Keys: letters, digits, F1 to F24, the named keys (Space, Tab, Enter, Escape, Backspace, Delete,
// Insert, Home, End, PageUp, PageDown, arrows, PrintScreen, ScrollLock, Pause), punctuation by
// name or by its character (Plus, Minus "-", Equal "=", Comma ",", Period ".", Slash "/",
// Backslash "\", Semicolon ";", Quote "'", BracketLeft "[", BracketRight "]", Backquote "`"),
// the keypad (Num0 to Num9, NumAdd, NumSubtract, NumMultiply, NumDivide, NumDecimal, NumEnter) and
// the media keys (VolumeUp, VolumeDown, VolumeMute, MediaPlayPause, MediaStop, MediaNextTrack,
// MediaPrevTrack). See accelerator.cpp for the aliases.
struct Accelerator {
  enum Modifier : std::uint8_t { kControl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

  std::uint8_t modifiers = 0;  // Modifier bits
  std::string key;             // the key's canonical name: "F", "5", "F5", "Space", "Comma", "Num0", ...

  // The canonical form, modifiers in a fixed order: "Control+Shift+F".
  [[nodiscard]] std::string text() const;

  friend auto operator<=>(const Accelerator&, const Accelerator&) = default;
};

// The accelerator, or "Invalid shortcut \"{text}\": {reason}".
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace wrenlow
