#include "lib/commands/credential_commands.h"

#include <stdexcept>

#include "lib/credentials/controller_token.h"

namespace wrenlow::commands {
namespace {

// Start-up always registers the layer; its absence is a wiring fault, which the dispatcher's
// guard turns into an error answer.
CredentialLayer& credentials_of(const CommandContext& context) {
  if (!context.credentials) throw std::logic_error("the credential store is not registered");
  return *context.credentials;
}

}  // namespace

Result<std::optional<std::string>> secure_get_controller_token(const CommandContext& context) {
  return wrenlow::secure_get_controller_token(credentials_of(context));
}

Result<void> secure_set_controller_token(const CommandContext& context, std::string value) {
  return wrenlow::secure_set_controller_token(credentials_of(context), value);
}

Result<void> secure_delete_controller_token(const CommandContext& context) {
  return wrenlow::secure_delete_controller_token(credentials_of(context));
}

}  // namespace wrenlow::commands
