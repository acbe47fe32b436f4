/*
 * Exercises the minisign verifier. verify_file takes the data bytes plus Base64 of a whole
 * signature file and of a whole public key file, and returns success or an error text. Fixed files
 * made by the minisign tool check that real output verifies in both the prehashed and legacy
 * algorithms. TestSigner makes fresh key pairs for cases that need altered or forged files.
 * line_of and with_line decode a Base64 file, read or replace one newline-separated line, and
 * re-encode, so a case can damage exactly one line of an otherwise valid file.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "unit/updater/test_signer.h"

namespace wrenlow::updater::minisign {
namespace {

using testing::bytes_of;
using testing::from_base64;
using testing::TestSigner;
using testing::to_base64;

// Made with Debian's minisign 0.11 (`minisign -G -W`, then `minisign -S` and `minisign -S -l`
// over the six bytes "hello\n"); the secret key was thrown away.
constexpr std::string_view kMinisignPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTU4NjkxQkJFMjc1NTg2RgpSV1J2V0hYaXU1R0c1VmdxL29QOFNXTVlTQXBRZU"
    "9K"
    "NVV1RDd2TFBNR1E1UXBBZlNiTFBjWko1Ugo=";
// Prehashed signature over the same six bytes; its trusted comment is read back below.
constexpr std::string_view kMinisignPrehashed =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSdldIWGl1NUdHNVNhMThlbVExMEpwWi9rWVk2Qz"
    "R2"
    "NTFkV0ZsekRLRFUrUnRFYmZVa3daMnk2bXhOV1kzeWFId25vVkFJWm9BRVN4enN4bVo5Q2p0MDlFSmhaZlBUeFFJPQp0cnVzdGVkIGNvbW1lbnQ6IH"
    "Ry"
    "dXN0ZWQgaGkKaTNnUXZkVlZ6cWljR0VzMUgva29QajQ2UVNDVGhmSFM5S0x4cGRseFF1VlZUcXVrQzJleWhuOTdBdE81QU42ank0aFBQSTFkL0Npaj"
    "lqMXhr"
    "MXhLRGc9PQo=";
// The same bytes signed with the legacy algorithm under the same key.
constexpr std::string_view kMinisignLegacy =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldSdldIWGl1NUdHNVVKS0dDVjA5Q28rTnltMmRyb1"
    "Jo"
    "UXY4c3d1RmVnOGNqQUtFcGk2MlV1ak1KTDkrek9BY00rcVhQQm9aamVoL2xWMHQ2NjFBZmc5TXpISmJpd0x5UndrPQp0cnVzdGVkIGNvbW1lbnQ6IG"
    "xl"
    "Z2FjeSB0YwpzdDliSE1scktoeXlBQllXZVlhSzIyUWJrVWJnc1FJYjJQUEZyWFlBUEwxaDdWTG5oTHl2VENjQWt0VWRTc09BOE1ZbThKbHkvY3YyaT"
    "FY"
    "ckF1UVFEUT09Cg==";

// Line `index` of a Base64-wrapped minisign file.
std::string line_of(std::string_view base64_file, std::size_t index) {
  std::string text = from_base64(base64_file);
  std::size_t start = 0;
  // Each pass moves start just past the next newline, so index 0 is the first line; index must be
  // below the file's line count.
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  // The length runs to the next newline, so the returned line never includes it.
  return text.substr(start, text.find('\n', start) - start);
}

// Rewrites line `index` of a Base64-wrapped minisign file.
std::string with_line(std::string_view base64_file, std::size_t index, const std::string& replacement) {
  std::string text = from_base64(base64_file);
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  std::size_t end = text.find('\n', start);
  // replace stops before the newline, so the line count stays the same and only that line's text
  // changes.
  return to_base64(text.replace(start, end - start, replacement));
}

TEST(Minisign, verifiesFilesSignedByTheMinisignTool) {
  const std::string_view hello = "hello\n";
  // One key must accept both algorithms, and one added byte in the data must fail both.
  EXPECT_TRUE(verify_file(bytes_of(hello), kMinisignPrehashed, kMinisignPublicKey));
  EXPECT_TRUE(verify_file(bytes_of(hello), kMinisignLegacy, kMinisignPublicKey));
  EXPECT_FALSE(verify_file(bytes_of("hello!\n"), kMinisignPrehashed, kMinisignPublicKey));
  EXPECT_FALSE(verify_file(bytes_of("hello!\n"), kMinisignLegacy, kMinisignPublicKey));

  auto signature = parse_signature(kMinisignPrehashed);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->algorithm, Algorithm::Prehashed);
  EXPECT_EQ(signature->trusted_comment, "trusted hi");
  // The algorithm is read from the signature record alone, with no data or key involved.
  EXPECT_EQ(parse_signature(kMinisignLegacy)->algorithm, Algorithm::Legacy);
}

TEST(Minisign, printsTheKeyIdAsMinisignDoes) {
  auto key = parse_public_key(kMinisignPublicKey);
  ASSERT_TRUE(key) << key.error();
  // The key id's eight bytes must print in the same byte order that the key file's own comment
  // uses.
  EXPECT_EQ(key_id_hex(key->key_id), "E58691BBE275586F");  // the id in the key file's comment
}

TEST(Minisign, acceptsBothAlgorithmsAndAKeyFileWithoutComment) {
  TestSigner signer;
  const std::string data(100000, 'x');
  // TestSigner signs the same 100000 bytes once per algorithm; both must pass under one key file.
  for (bool prehashed : {true, false}) {
    Status verified =
        verify_file(bytes_of(data), signer.signature_base64(bytes_of(data), prehashed), signer.public_key_base64());
    EXPECT_TRUE(verified) << (prehashed ? "ED: " : "Ed: ") << verified.error();
  }
  std::string file = signer.public_key_file();
  // Dropping the untrusted-comment line leaves only the key line, which must still be found.
  std::string key_line_only = file.substr(file.find('\n') + 1);
  EXPECT_TRUE(verify_file(bytes_of(data), signer.signature_base64(bytes_of(data)), to_base64(key_line_only)));
  std::string crlf = file;
  // A \r before the first newline gives the comment line a CRLF ending, which must not hide the
  // key line.
  crlf.insert(crlf.find('\n'), "\r");
  EXPECT_TRUE(verify_file(bytes_of(data), signer.signature_base64(bytes_of(data)), to_base64(crlf)));
}

TEST(Minisign, refusesSignaturesThatDoNotProveTheKeySignedThisFile) {
  TestSigner signer;
  // Same claimed id, different random key pair, so only the cryptographic check can tell them
  // apart.
  TestSigner impostor_with_same_id(signer.key_id());
  TestSigner other_key({9, 9, 9, 9, 9, 9, 9, 9});
  const std::string data = "#!/bin/sh\necho installing\n";
  std::string flipped = data;
  // Index 3 is 'b' (0x62); flipping bit 0 gives 'c' (0x63), one changed byte.
  flipped[3] ^= 0x01;
  const std::string good = signer.signature_base64(bytes_of(data));
  const std::string legacy = signer.signature_base64(bytes_of(data), false);
  // A legacy signature whose algorithm bytes claim prehashing must not verify as either.
  std::string relabelled = from_base64(line_of(legacy, 1));
  // The record's second byte is the algorithm letter. 'D' marks a digest, so the legacy signature
  // is now checked against a digest it never signed.
  relabelled[1] = 'D';
  // The comment signature of another file signed by the same key: valid, but not for this signature.
  const std::string foreign_global = line_of(signer.signature_base64(bytes_of("other file")), 3);

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string error;
  };
  const Case cases[] = {
      {"flipped byte", flipped, good, "does not match its contents"},
      {"another key", data, other_key.signature_base64(bytes_of(data)), "signed by key 0909090909090909"},
      {"another key claiming our id", data, impostor_with_same_id.signature_base64(bytes_of(data)),
       "does not match its contents"},
      {"edited trusted comment", data, with_line(good, 2, "trusted comment: timestamp:1\tfile:other"),
       "trusted comment does not match"},
      {"comment signature of another file", data, with_line(good, 3, foreign_global), "trusted comment does not match"},
      {"legacy relabelled as prehashed", data, with_line(legacy, 1, to_base64(relabelled)),
       "does not match its contents"},
  };
  for (const Case& c : cases) {
    Status verified = verify_file(bytes_of(c.data), c.signature, signer.public_key_base64());
    ASSERT_FALSE(verified) << c.name;
    EXPECT_NE(verified.error().find(c.error), std::string::npos) << c.name << ": " << verified.error();
  }
}

TEST(Minisign, reportsUnreadableKeysAndSignatures) {
  TestSigner signer;
  const std::string data = "x";
  const std::string signature = signer.signature_base64(bytes_of(data));
  const std::string key = signer.public_key_base64();
  // The decoded key record is two algorithm bytes, the key id, then the key; substr(2) keeps
  // everything after the algorithm.
  const std::string key_record = from_base64(line_of(key, 1));

  struct Case {
    const char* name;
    std::string signature;
    std::string key;
    std::string error;
  };
  const Case cases[] = {
      {"key not Base64", signature, "not base64!", "public key is not valid Base64"},
      {"key file of one comment", signature, to_base64("untrusted comment: minisign public key 0\n"), "no key line"},
      {"key line too short", signature, with_line(key, 1, "RWQBAgMEBQYHCA=="), "not a minisign key"},
      {"key for another algorithm", signature, with_line(key, 1, to_base64("XX" + key_record.substr(2))),
       "not an Ed25519 minisign key"},
      {"signature not Base64", "%%%", key, "signature is not valid Base64"},
      {"signature of two lines", to_base64("untrusted comment: x\nRUQ=\n"), key, "not a complete minisign signature"},
      {"signature without untrusted comment", with_line(signature, 0, "comment: x"), key, "untrusted comment"},
      {"signature line too short", with_line(signature, 1, "RUQBAgMEBQYHCA=="), key, "not a minisign signature"},
      {"signature without trusted comment", with_line(signature, 2, "comment: x"), key, "no trusted comment"},
      {"global signature too short", with_line(signature, 3, "AAAA"), key, "trusted-comment signature"},
  };
  // Each case breaks one part of an otherwise valid key or signature, and the message must name
  // that part.
  for (const Case& c : cases) {
    Status verified = verify_file(bytes_of(data), c.signature, c.key);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_NE(verified.error().find(c.error), std::string::npos) << c.name << ": " << verified.error();
  }

  std::string record = from_base64(line_of(signature, 1));
  // The first algorithm byte becomes 'X', leaving a well-formed record with a letter pair the
  // verifier does not know.
  record[0] = 'X';
  Status unknown = verify_file(bytes_of(data), with_line(signature, 1, to_base64(record)), key);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("unknown algorithm"), std::string::npos) << unknown.error();
}

}  // namespace
}  // namespace wrenlow::updater::minisign
