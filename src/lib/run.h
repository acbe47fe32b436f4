#pragma once

#include "shell/launch_options.h"

namespace wrenlow {

// Assembles the application (managed state, platform services, hooks), builds the application
// context on its own thread and runs the event loop until the program exits. Does not return:
// a normal exit ends the process with the requested code; a failure to start ends it with
// status 101 after a line on standard error.
[[noreturn]] void run(const shell::LaunchOptions& options);

}  // namespace wrenlow
