/*
 * Reads minisign public key and signature files, each given as the Base64 of the whole file, and
 * checks data against them with libsodium's Ed25519. file_lines decodes and splits a file, and
 * decode_record turns one line into a fixed-size byte record. The two parsers pick the algorithm,
 * key id and key or signatures out of those records. verify needs both the data signature and the
 * global signature over the trusted comment to hold, and verify_file chains the key parser, the
 * signature parser and verify.
 */
#include "updater/minisign.h"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace wrenlow::updater::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// A record line decodes to these bytes: two algorithm letters, then the key id at offset 2, then
// the key or signature at offset 10.
constexpr std::size_t kKeyRecordSize = 2 + 8 + 32;        // algorithm, key id, Ed25519 key
constexpr std::size_t kSignatureRecordSize = 2 + 8 + 64;  // algorithm, key id, Ed25519 signature

Status ensure_sodium() {
  if (sodium_init() < 0) return fail("the signature library could not be initialised");
  return {};
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, const char* ignore) {
  // Every 4 Base64 characters give at most 3 bytes, and the extra 3 cover a final partial group,
  // so 8 characters get a 9-byte buffer. Requiring end to reach the text's end refuses any
  // characters the decoder stopped at.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), ignore, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("invalid Base64");
  bytes.resize(length);
  return bytes;
}

// The lines of a decoded file, without line ends (LF or CRLF).
Result<std::vector<std::string>> file_lines(std::string_view base64_file, std::string_view what) {
  // Whitespace and line ends are skipped while decoding the outer Base64, so the text may be
  // wrapped.
  auto bytes = decode_base64(base64_file, " \t\r\n");
  if (!bytes) return fail(std::string(what) + " is not valid Base64");
  std::string text(bytes->begin(), bytes->end());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end gives no empty last line, since the loop stops once start reaches the end; an
  // empty line in the middle is kept.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> decode_record(std::string_view line) {
  // No characters are ignored here, so a record line with spaces inside is refused, as is any line
  // whose decoded length differs from N.
  auto bytes = decode_base64(line, nullptr);
  if (!bytes || bytes->size() != N) return fail("bad record");
  std::array<std::uint8_t, N> record{};
  std::memcpy(record.data(), bytes->data(), N);
  return record;
}

}  // namespace

std::string key_id_hex(const KeyId& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Bytes are read from last to first, so id bytes 01 02 ... 08 print as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    hex += kDigits[*it >> 4];
    hex += kDigits[*it & 0xF];
  }
  return hex;
}

Result<PublicKey> parse_public_key(std::string_view base64_file) {
  auto lines = file_lines(base64_file, "the update public key");
  if (!lines) return fail(lines.error());
  std::size_t at = 0;
  // The untrusted comment line is optional here; the first line after it is taken as the key, and
  // any later lines are ignored.
  if (at < lines->size() && (*lines)[at].starts_with(kUntrustedPrefix)) ++at;
  if (at >= lines->size()) return fail("the update public key has no key line");
  auto record = decode_record<kKeyRecordSize>((*lines)[at]);
  if (!record) return fail("the update public key's key line is not a minisign key");
  if ((*record)[0] != 'E' || (*record)[1] != 'd') return fail("the update public key is not an Ed25519 minisign key");
  PublicKey key;
  std::memcpy(key.key_id.data(), record->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), record->data() + 10, key.key.size());
  return key;
}

Result<Signature> parse_signature(std::string_view base64_file) {
  auto lines = file_lines(base64_file, "the installer's signature");
  if (!lines) return fail(lines.error());
  if (lines->size() < 4) return fail("the installer's signature is not a complete minisign signature file");
  const auto& l = *lines;
  // Only the first four lines are read: untrusted comment, signature record, trusted comment,
  // global signature; further lines are ignored.
  if (!l[0].starts_with(kUntrustedPrefix))
    return fail("the installer's signature does not start with an untrusted comment");
  auto record = decode_record<kSignatureRecordSize>(l[1]);
  if (!record) return fail("the installer's signature line is not a minisign signature");
  if (!l[2].starts_with(kTrustedPrefix)) return fail("the installer's signature has no trusted comment");
  auto global = decode_record<64>(l[3]);
  if (!global) return fail("the installer's trusted-comment signature is not a minisign signature");

  Signature signature;
  if ((*record)[0] == 'E' && (*record)[1] == 'd')
    signature.algorithm = Algorithm::Legacy;
  else if ((*record)[0] == 'E' && (*record)[1] == 'D')
    signature.algorithm = Algorithm::Prehashed;
  else
    return fail("the installer's signature uses an unknown algorithm");
  std::memcpy(signature.key_id.data(), record->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), record->data() + 10, signature.signature.size());
  signature.trusted_comment = l[2].substr(kTrustedPrefix.size());
  signature.global_signature = *global;
  return signature;
}

Status verify(std::span<const std::uint8_t> data, const Signature& signature, const PublicKey& key) {
  if (auto ready = ensure_sodium(); !ready) return ready;
  // Key ids are compared before any signature check, so a file signed by another key fails with
  // both ids named.
  if (signature.key_id != key.key_id)
    return fail("the installer was signed by key " + key_id_hex(signature.key_id) + ", not by the update key " +
                key_id_hex(key.key_id));

  int checked;
  // The prehashed form signs the 64-byte unkeyed BLAKE2b digest of the data rather than the data
  // itself.
  if (signature.algorithm == Algorithm::Prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return fail("the installer's signature does not match its contents");

  // The global signature covers the 64 signature bytes followed by the trusted comment text
  // without its prefix, tying the comment to this signature.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return fail("the installer's trusted comment does not match its signature");
  return {};
}

Status verify_file(std::span<const std::uint8_t> data, std::string_view signature_base64,
                   std::string_view public_key_base64) {
  auto key = parse_public_key(public_key_base64);
  if (!key) return fail(key.error());
  auto signature = parse_signature(signature_base64);
  if (!signature) return fail(signature.error());
  return verify(data, *signature, *key);
}

}  // namespace wrenlow::updater::minisign
