#pragma once

#include <string>

#include "core/result.h"
#include "lib/command_context.h"

namespace wrenlow {

// The operating system the program runs on ("linux" here); the page maps it to its own texts.
Result<std::string> desktop_platform(const CommandContext& context);

// Asks the shell to end the program with exit code 0 at once, then answers null. No event is
// raised and nothing waits: the page calls it after its own clean-up.
Result<void> quit_app(const CommandContext& context);

}  // namespace wrenlow
