#pragma once

// SHA-256 digests in the forms the build and the asset server need: lower-case hex for the
// vision manifest, and the policy's hash-source form "'sha256-<base64>'" for scripts.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wrenlow::codec {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);
Sha256 sha256(std::string_view text);

std::string to_hex(std::span<const std::uint8_t> bytes);

// Standard base64 (RFC 4648, "+/" alphabet, padded).
std::string to_base64(std::span<const std::uint8_t> bytes);

// "'sha256-" + base64 digest + "'", a content security policy hash source.
std::string csp_hash_source(std::span<const std::uint8_t> bytes);
std::string csp_hash_source(std::string_view text);

}  // namespace wrenlow::codec
