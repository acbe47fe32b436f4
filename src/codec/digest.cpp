/*
 * Computes SHA-256 digests with libsodium and renders bytes as lower-case hex or padded standard
 * base64. csp_hash_source chains sha256 and to_base64 into a quoted policy hash source. The
 * string_view overloads reinterpret the text's bytes and forward to the span versions, so both
 * forms hash identical bytes identically.
 */
#include "codec/digest.h"

#include <sodium.h>

namespace wrenlow::codec {

Sha256 sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest{};
  // crypto_hash_sha256 needs no sodium_init(): it uses no random source and no CPU dispatch.
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

Sha256 sha256(std::string_view text) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first, so the byte 0x3f becomes "3f".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return hex;
}

std::string to_base64(std::span<const std::uint8_t> bytes) {
  // The encoded length includes room for the terminating NUL, which is cut off below.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the encoder's terminating NUL
  return text;
}

std::string csp_hash_source(std::span<const std::uint8_t> bytes) { return "'sha256-" + to_base64(sha256(bytes)) + "'"; }

std::string csp_hash_source(std::string_view text) {
  return csp_hash_source(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace wrenlow::codec
