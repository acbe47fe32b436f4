#include "platform/accelerator.h"

#include <array>
#include <cctype>
#include <optional>

namespace wrenlow {
namespace {

struct Alias {
  std::string_view name;  // as written, compared without case
  std::string_view canonical;
};

constexpr Alias kModifierNames[] = {
    {"CommandOrControl", "Control"},
    {"CmdOrCtrl", "Control"},
    {"CommandOrCtrl", "Control"},
    {"CmdOrControl", "Control"},
    {"Control", "Control"},
    {"Ctrl", "Control"},
    {"Shift", "Shift"},
    {"Alt", "Alt"},
    {"Option", "Alt"},
    {"Super", "Super"},
    {"Meta", "Super"},
    {"Command", "Super"},
    {"Cmd", "Super"},
};

constexpr Alias kKeyNames[] = {
    {"Space", "Space"},
    {"Tab", "Tab"},
    {"Enter", "Enter"},
    {"Return", "Enter"},
    {"Escape", "Escape"},
    {"Esc", "Escape"},
    {"Backspace", "Backspace"},
    {"Delete", "Delete"},
    {"Del", "Delete"},
    {"Insert", "Insert"},
    {"Ins", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},
    {"Up", "Up"},
    {"ArrowUp", "Up"},
    {"Down", "Down"},
    {"ArrowDown", "Down"},
    {"Left", "Left"},
    {"ArrowLeft", "Left"},
    {"Right", "Right"},
    {"ArrowRight", "Right"},
    {"PrintScreen", "PrintScreen"},
    {"ScrollLock", "ScrollLock"},
    {"Pause", "Pause"},
    {"Plus", "Plus"},
    {"Minus", "Minus"},
    {"-", "Minus"},
    {"Equal", "Equal"},
    {"=", "Equal"},
    {"Comma", "Comma"},
    {",", "Comma"},
    {"Period", "Period"},
    {".", "Period"},
    {"Slash", "Slash"},
    {"/", "Slash"},
    {"Backslash", "Backslash"},
    {"\\", "Backslash"},
    {"Semicolon", "Semicolon"},
    {";", "Semicolon"},
    {"Quote", "Quote"},
    {"'", "Quote"},
    {"BracketLeft", "BracketLeft"},
    {"[", "BracketLeft"},
    {"BracketRight", "BracketRight"},
    {"]", "BracketRight"},
    {"Backquote", "Backquote"},
    {"`", "Backquote"},
    {"NumAdd", "NumAdd"},
    {"NumSubtract", "NumSubtract"},
    {"NumMultiply", "NumMultiply"},
    {"NumDivide", "NumDivide"},
    {"NumDecimal", "NumDecimal"},
    {"NumEnter", "NumEnter"},
    {"VolumeUp", "VolumeUp"},
    {"VolumeDown", "VolumeDown"},
    {"VolumeMute", "VolumeMute"},
    {"MediaPlayPause", "MediaPlayPause"},
    {"MediaStop", "MediaStop"},
    {"MediaNextTrack", "MediaNextTrack"},
    {"MediaPrevTrack", "MediaPrevTrack"},
};

constexpr std::array<std::pair<Accelerator::Modifier, std::string_view>, 4> kModifierOrder{{
    {Accelerator::kControl, "Control"},
    {Accelerator::kAlt, "Alt"},
    {Accelerator::kShift, "Shift"},
    {Accelerator::kSuper, "Super"},
}};

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  return part;
}

std::optional<Accelerator::Modifier> modifier_named(std::string_view part) {
  for (const Alias& alias : kModifierNames) {
    if (!same_letters(alias.name, part)) continue;
    for (const auto& [bit, name] : kModifierOrder)
      if (name == alias.canonical) return bit;
  }
  return std::nullopt;
}

// Digits after `prefix` (case-insensitive) as a number in [low, high], else nullopt.
std::optional<int> numbered(std::string_view part, std::string_view prefix, int low, int high) {
  if (part.size() <= prefix.size() || part.size() > prefix.size() + 2) return std::nullopt;
  if (!same_letters(part.substr(0, prefix.size()), prefix)) return std::nullopt;
  int value = 0;
  for (char ch : part.substr(prefix.size())) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (part[prefix.size()] == '0' && part.size() > prefix.size() + 1) return std::nullopt;  // "F05"
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::string> key_named(std::string_view part) {
  if (part.size() == 1) {
    const unsigned char ch = static_cast<unsigned char>(part[0]);
    if (std::isalpha(ch)) return std::string(1, static_cast<char>(std::toupper(ch)));
    if (std::isdigit(ch)) return std::string(1, static_cast<char>(ch));
  }
  if (auto n = numbered(part, "F", 1, 24)) return "F" + std::to_string(*n);
  if (auto n = numbered(part, "Num", 0, 9)) return "Num" + std::to_string(*n);
  if (auto n = numbered(part, "Numpad", 0, 9)) return "Num" + std::to_string(*n);
  for (const Alias& alias : kKeyNames)
    if (same_letters(alias.name, part)) return std::string(alias.canonical);
  return std::nullopt;
}

}  // namespace

std::string Accelerator::text() const {
  std::string out;
  for (const auto& [bit, name] : kModifierOrder) {
    if ((modifiers & bit) == 0) continue;
    out += name;
    out += '+';
  }
  return out + key;
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  const auto invalid = [&](std::string reason) {
    return fail("Invalid shortcut \"" + std::string(text) + "\": " + reason);
  };
  if (trimmed(text).empty()) return invalid("it is empty");

  Accelerator accelerator;
  std::optional<std::string> key_part;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('+', start), text.size());
    const std::string_view part = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (part.empty()) return invalid("it has an empty part (write \"Plus\" for the + key)");
    if (auto modifier = modifier_named(part)) {
      accelerator.modifiers |= *modifier;
      continue;
    }
    auto key = key_named(part);
    if (!key) return invalid("\"" + std::string(part) + "\" is not a key or modifier");
    if (key_part) return invalid("it names two keys, \"" + *key_part + "\" and \"" + std::string(part) + "\"");
    key_part = std::string(part);
    accelerator.key = std::move(*key);
  }
  if (!key_part) return invalid("it names no key");
  return accelerator;
}

}  // namespace wrenlow
