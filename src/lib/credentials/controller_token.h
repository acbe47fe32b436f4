#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app_config.h"
#include "build_settings.h"
#include "core/result.h"
#include "platform/credential_layer.h"

namespace wrenlow {

// The controller credential: the web service's bearer token for this installation, kept only in
// the OS credential store under (application identifier, "controller-token"). The entry's name must
// not change between versions, or an update would lose the pairing.
inline constexpr std::string_view kControllerTokenService = config::kIdentifier;
inline constexpr std::string_view kControllerTokenUser = "controller-token";

inline constexpr std::size_t MIN_TOKEN_BYTES = 8;
inline constexpr std::size_t MAX_TOKEN_BYTES = 256;
inline constexpr std::string_view CONTROLLER_TOKEN_PREFIX = build::kControllerTokenPrefix;

namespace detail {
constexpr bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x7f) return false;
  return true;
}
}  // namespace detail
static_assert(CONTROLLER_TOKEN_PREFIX.size() == 8 && detail::is_ascii(CONTROLLER_TOKEN_PREFIX),
              "controllerTokenPrefix in config/build-settings.json must be 8 ASCII characters");

// Whether `value` has the form of a controller token: 8 to 256 bytes of valid UTF-8 without
// control characters (NUL included), starting with the prefix, compared byte for byte.
[[nodiscard]] bool is_controller_token(std::string_view value);

// The stored token, or nullopt when none is stored.
[[nodiscard]] Result<std::optional<std::string>> secure_get_controller_token(CredentialLayer& credentials);
// Checks the token's form first: a malformed value is refused before the store is touched.
[[nodiscard]] Status secure_set_controller_token(CredentialLayer& credentials, std::string_view value);
// Succeeds also when nothing was stored.
[[nodiscard]] Status secure_delete_controller_token(CredentialLayer& credentials);

}  // namespace wrenlow
