#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "lib/command_context.h"

// The controller-credential commands as the dispatcher calls them: each takes the credential
// layer from the context and hands it to the body in lib/credentials.
namespace wrenlow::commands {

Result<std::optional<std::string>> secure_get_controller_token(const CommandContext& context);
Result<void> secure_set_controller_token(const CommandContext& context, std::string value);
Result<void> secure_delete_controller_token(const CommandContext& context);

}  // namespace wrenlow::commands
