#include "lib/control/key_names.h"

#include <utility>

#include "core/text/utf8.h"

namespace wrenlow {
namespace {

constexpr std::pair<std::string_view, VirtualKey> kNamedKeys[] = {
    {"Backspace", vk::kBackspace},
    {"Tab", vk::kTab},
    {"Enter", vk::kReturn},
    {"Return", vk::kReturn},
    {"Shift", vk::kShift},
    {"Control", vk::kControl},
    {"Ctrl", vk::kControl},
    {"Alt", vk::kAlt},
    {"Escape", vk::kEscape},
    {"Space", vk::kSpace},
    {"PageUp", vk::kPageUp},
    {"PageDown", vk::kPageDown},
    {"End", vk::kEnd},
    {"Home", vk::kHome},
    {"ArrowLeft", vk::kLeft},
    {"ArrowUp", vk::kUp},
    {"ArrowRight", vk::kRight},
    {"ArrowDown", vk::kDown},
    {"Delete", vk::kDelete},
    {"Meta", vk::kLeftWindows},
    {"Cmd", vk::kLeftWindows},
    {"Command", vk::kLeftWindows},
    {"Windows", vk::kLeftWindows},
    {"F1", VirtualKey{0x70}},
    {"F2", VirtualKey{0x71}},
    {"F3", VirtualKey{0x72}},
    {"F4", VirtualKey{0x73}},
    {"F5", VirtualKey{0x74}},
    {"F6", VirtualKey{0x75}},
    {"F7", VirtualKey{0x76}},
    {"F8", VirtualKey{0x77}},
    {"F9", VirtualKey{0x78}},
    {"F10", VirtualKey{0x79}},
    {"F11", VirtualKey{0x7A}},
    {"F12", VirtualKey{0x7B}},
};

}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& [table_name, key] : kNamedKeys)
    if (table_name == name) return key;

  const auto scalar = single_scalar(name);
  if (!scalar) return std::nullopt;
  const char32_t c = *scalar;
  if (c >= U'0' && c <= U'9') return VirtualKey{static_cast<std::uint8_t>(vk::kDigit0.code + (c - U'0'))};
  if (c >= U'a' && c <= U'z') return VirtualKey{static_cast<std::uint8_t>(vk::kLetterA.code + (c - U'a'))};
  if (c >= U'A' && c <= U'Z') return VirtualKey{static_cast<std::uint8_t>(vk::kLetterA.code + (c - U'A'))};
  return CharacterKey{c};
}

Result<std::vector<Key>> parse_key_names(const std::vector<std::string>& names) {
  std::vector<Key> keys;
  keys.reserve(names.size());
  for (const auto& name : names) {
    auto key = key_from_name(name);
    if (!key) return fail("Unsupported key: " + name);
    keys.push_back(*key);
  }
  return keys;
}

}  // namespace wrenlow
