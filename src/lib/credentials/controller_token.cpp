#include "lib/credentials/controller_token.h"

#include "core/text/utf8.h"

namespace wrenlow {
namespace {

std::string with_store_error(std::string_view text, const CredentialError& error) {
  std::string out(text);
  out += error.message;
  return out;
}

std::unexpected<std::string> unavailable(const CredentialError& error) {
  return fail(with_store_error("Secure credential store unavailable: ", error));
}

}  // namespace

bool is_controller_token(std::string_view value) {
  if (value.size() < MIN_TOKEN_BYTES || value.size() > MAX_TOKEN_BYTES || !value.starts_with(CONTROLLER_TOKEN_PREFIX))
    return false;
  // What is stored must read back as the same text: the store keeps secrets as UTF-8 text, and
  // a NUL (or any control character) would make the entry unreadable or cut it short.
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return is_valid_utf8(value);
}

Result<std::optional<std::string>> secure_get_controller_token(CredentialLayer& credentials) {
  auto entry = credentials.open_credential_entry(kControllerTokenService, kControllerTokenUser);
  if (!entry) return unavailable(entry.error());
  auto secret = credentials.credential_read_secret(*entry);
  if (secret) return std::optional<std::string>(std::move(*secret));
  if (secret.error().no_entry()) return std::optional<std::string>();
  return fail(with_store_error("Could not read Wrenlow credential: ", secret.error()));
}

Status secure_set_controller_token(CredentialLayer& credentials, std::string_view value) {
  if (!is_controller_token(value)) return fail("Invalid Wrenlow controller credential.");
  auto entry = credentials.open_credential_entry(kControllerTokenService, kControllerTokenUser);
  if (!entry) return unavailable(entry.error());
  auto written = credentials.credential_write_secret(*entry, value);
  if (!written) return fail(with_store_error("Could not save Wrenlow credential securely: ", written.error()));
  return {};
}

Status secure_delete_controller_token(CredentialLayer& credentials) {
  auto entry = credentials.open_credential_entry(kControllerTokenService, kControllerTokenUser);
  if (!entry) return unavailable(entry.error());
  auto deleted = credentials.credential_delete(*entry);
  if (!deleted && !deleted.error().no_entry())
    return fail(with_store_error("Could not remove Wrenlow credential: ", deleted.error()));
  return {};
}

}  // namespace wrenlow
