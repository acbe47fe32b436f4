#pragma once

#include <compare>
#include <cstdint>
#include <variant>

namespace wrenlow {

// A key by its Windows virtual-key code: the named keys, the digits (0x30-0x39) and the ASCII
// letters (0x41-0x5A, no Shift). The code is the portable key model; each backend maps it.
struct VirtualKey {
  std::uint8_t code = 0;
  friend auto operator<=>(const VirtualKey&, const VirtualKey&) = default;
};

// Any other single character, entered by whatever key the backend finds for it.
struct CharacterKey {
  char32_t scalar = 0;  // one Unicode scalar value
  friend auto operator<=>(const CharacterKey&, const CharacterKey&) = default;
};

using Key = std::variant<VirtualKey, CharacterKey>;

namespace vk {
inline constexpr VirtualKey kBackspace{0x08};
inline constexpr VirtualKey kTab{0x09};
inline constexpr VirtualKey kReturn{0x0D};
inline constexpr VirtualKey kShift{0x10};
inline constexpr VirtualKey kControl{0x11};
inline constexpr VirtualKey kAlt{0x12};
inline constexpr VirtualKey kEscape{0x1B};
inline constexpr VirtualKey kSpace{0x20};
inline constexpr VirtualKey kPageUp{0x21};
inline constexpr VirtualKey kPageDown{0x22};
inline constexpr VirtualKey kEnd{0x23};
inline constexpr VirtualKey kHome{0x24};
inline constexpr VirtualKey kLeft{0x25};
inline constexpr VirtualKey kUp{0x26};
inline constexpr VirtualKey kRight{0x27};
inline constexpr VirtualKey kDown{0x28};
inline constexpr VirtualKey kDelete{0x2E};
inline constexpr VirtualKey kDigit0{0x30};   // to 0x39
inline constexpr VirtualKey kLetterA{0x41};  // to 0x5A
inline constexpr VirtualKey kLeftWindows{0x5B};
inline constexpr VirtualKey kF1{0x70};  // to F12 = 0x7B
}  // namespace vk

}  // namespace wrenlow
