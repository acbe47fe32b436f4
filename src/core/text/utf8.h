#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wrenlow {

// Decodes the scalar value starting at `pos` and moves `pos` past it. On an ill-formed sequence
// it moves past the longest prefix that could have started a valid one (at least one byte) and
// returns nullopt, which is the Unicode recommendation for placing U+FFFD.
[[nodiscard]] std::optional<char32_t> decode_utf8_at(std::string_view bytes, std::size_t& pos);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);

// The one scalar value `text` consists of, or nullopt when it holds none, several, or bad bytes.
[[nodiscard]] std::optional<char32_t> single_scalar(std::string_view text);

void append_utf8(std::string& out, char32_t scalar);

// The longest prefix of valid UTF-8 `text` that fits in `max_units` UTF-16 code units, never
// splitting a character that needs a surrogate pair.
[[nodiscard]] std::string truncate_to_utf16_units(std::string_view text, std::size_t max_units);

// Only A to Z change; every other byte, non-ASCII ones included, stays as it is.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

}  // namespace wrenlow
