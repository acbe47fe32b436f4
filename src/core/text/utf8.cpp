/*
 * Decodes, checks, repairs and measures UTF-8 text. decode_utf8_at is the one decoder: it reads
 * one scalar and moves the position past either the scalar or the bad bytes. The validating,
 * repairing, single-scalar and truncating functions loop over it. They copy good sequences
 * unchanged, stop at the first bad one, or count UTF-16 units per scalar. append_utf8 encodes a
 * scalar back into bytes.
 */
#include "core/text/utf8.h"

namespace wrenlow {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<char32_t> decode_utf8_at(std::string_view bytes, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Callers must keep pos below bytes.size(), because the lead byte is read unchecked.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t scalar = 0;
  // Bounds of the second byte exclude overlong forms, surrogates and values above U+10FFFF.
  unsigned char second_min = 0x80, second_max = 0xBF;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would
  // exceed U+10FFFF. Those leads fall to the else branch, as do stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
    // E0 80 80 would be an overlong U+0000 and is refused at its second byte. ED A0 80 would be
    // the surrogate U+D800.
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    ++pos;
    return std::nullopt;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 1; k < length; ++k, ++i) {
    const bool in_range =
        i < bytes.size() && (k == 1 ? byte(i) >= second_min && byte(i) <= second_max : is_continuation(byte(i)));
    // For E2 28 A1 the sequence is refused at 28 and pos moves onto it, so 28 is decoded next as
    // its own character.
    if (!in_range) {
      pos = i;  // the lead and the valid continuation bytes so far make one bad sequence
      return std::nullopt;
    }
    scalar = (scalar << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return scalar;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();)
    if (!decode_utf8_at(bytes, pos)) return false;
  return true;
}

void append_utf8(std::string& out, char32_t scalar) {
  // Each boundary is the first value that no longer fits the shorter form: 0x7F fits one byte,
  // 0x80 needs two.
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    // Valid sequences are copied as their original bytes, not re-encoded. Each bad stretch the
    // decoder skips becomes one U+FFFD.
    if (decode_utf8_at(bytes, pos))
      out.append(bytes.substr(start, pos - start));
    else
      append_utf8(out, kReplacement);
  }
  return out;
}

std::optional<char32_t> single_scalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  const auto scalar = decode_utf8_at(text, pos);
  if (!scalar || pos != text.size()) return std::nullopt;
  return scalar;
}

std::string truncate_to_utf16_units(std::string_view text, std::size_t max_units) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const auto scalar = decode_utf8_at(text, next);
    // Scalars from U+10000 need a surrogate pair, so they count as two units. With "a" followed by
    // U+1F600 and max 2, the loop stops after "a" because 1 + 2 > 2.
    const std::size_t width = scalar && *scalar >= 0x10000 ? 2 : 1;
    if (units + width > max_units) break;
    units += width;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace wrenlow
