/*
 * Test helpers that write and read minisign files with libsodium. The Base64 helpers use the
 * original padded alphabet and treat text as raw bytes. bytes_of views a string without copying,
 * so the string must outlive the span. TestSigner holds one freshly generated Ed25519 key pair
 * under a chosen key id. It produces public key and signature files that the updater's verifier
 * reads back through Base64 of the whole file.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "updater/minisign.h"

namespace wrenlow::testing {

inline std::string to_base64(std::span<const std::uint8_t> bytes) {
  // sodium_base64_encoded_len counts the NUL that sodium_bin2base64 writes, so the buffer is one
  // character longer than the text.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}
inline std::string to_base64(std::string_view text) {
  return to_base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
inline std::string from_base64(std::string_view text) {
  // Decoding never yields more bytes than input characters, so text.size() is enough room; resize
  // trims to the decoded length.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  return bytes;
}
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A throw-away minisign key pair made with libsodium, writing the same files minisign writes.
// Its files are handed over as Base64 of the whole file, as the updater takes them.
class TestSigner {
 public:
  // The key id is only a label written into the files. The key pair is random for each signer, so
  // two signers with one id still hold different keys.
  explicit TestSigner(updater::minisign::KeyId key_id = {1, 2, 3, 4, 5, 6, 7, 8}) : key_id_(key_id) {
    // libsodium needs sodium_init to succeed before key generation; without it no test can go on.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
  }

  const updater::minisign::KeyId& key_id() const { return key_id_; }

  std::string public_key_file() const {
    // Public key record: the letters 'E','d', the key id bytes, then the 32-byte public key.
    std::vector<std::uint8_t> record{'E', 'd'};
    record.insert(record.end(), key_id_.begin(), key_id_.end());
    record.insert(record.end(), public_key_.begin(), public_key_.end());
    return "untrusted comment: minisign public key " + updater::minisign::key_id_hex(key_id_) + "\n" +
           to_base64(record) + "\n";
  }
  std::string public_key_base64() const { return to_base64(public_key_file()); }

  // A signature file; `claimed_key_id` lets a test pretend another key signed.
  std::string signature_file(std::span<const std::uint8_t> data, bool prehashed = true,
                             std::string trusted_comment = "timestamp:1700000000\tfile:wrenlow-installer",
                             const updater::minisign::KeyId* claimed_key_id = nullptr) const {
    std::array<std::uint8_t, 64> signature{};
    if (prehashed) {
      // The prehashed form signs a 64-byte BLAKE2b digest of the data from crypto_generichash, not
      // the data itself.
      std::array<std::uint8_t, 64> digest{};
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
    }
    // The second byte tells the verifier which message was signed: 'D' for the digest, 'd' for the
    // raw data.
    std::vector<std::uint8_t> record{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    // A claimed id changes only what the record says; the signature still comes from this signer's
    // secret key.
    const auto& id = claimed_key_id ? *claimed_key_id : key_id_;
    record.insert(record.end(), id.begin(), id.end());
    record.insert(record.end(), signature.begin(), signature.end());

    // The global signature covers the 64 signature bytes followed by the trusted comment text
    // without its "trusted comment: " prefix. This binds the comment to this one signature.
    std::vector<std::uint8_t> signed_comment(signature.begin(), signature.end());
    signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, signed_comment.data(), signed_comment.size(), secret_key_.data());

    // Four newline-ended lines: untrusted comment, record, trusted comment and global signature.
    return "untrusted comment: signature from minisign secret key\n" + to_base64(record) +
           "\ntrusted comment: " + trusted_comment + "\n" + to_base64(global) + "\n";
  }
  std::string signature_base64(std::span<const std::uint8_t> data, bool prehashed = true) const {
    // Always uses the default trusted comment and this signer's own key id.
    return to_base64(signature_file(data, prehashed));
  }

 private:
  updater::minisign::KeyId key_id_;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
};

}  // namespace wrenlow::testing
