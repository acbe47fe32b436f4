#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace wrenlow::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

enum class Algorithm {
  Legacy,     // "Ed": Ed25519 over the file itself
  Prehashed,  // "ED": Ed25519 over the file's BLAKE2b-512 digest
};

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};         // over the file (or its digest)
  std::string trusted_comment;                      // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` followed by the trusted comment
};

// Both take the Base64 text of a whole minisign file (comment line included), as the updater's
// key setting and the update manifest carry them.
Result<PublicKey> parse_public_key(std::string_view base64_file);
Result<Signature> parse_signature(std::string_view base64_file);

// Checks that `key` signed `data` and the trusted comment.
Status verify(std::span<const std::uint8_t> data, const Signature& signature, const PublicKey& key);

// Parses both texts and verifies; the error says which part failed.
Status verify_file(std::span<const std::uint8_t> data, std::string_view signature_base64,
                   std::string_view public_key_base64);

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string key_id_hex(const KeyId& id);

}  // namespace wrenlow::updater::minisign
