#pragma once

#include "shell/application.h"
#include "shell/launch_options.h"
#include "platform/platform_services.h"

namespace wrenlow {

// The backends the program runs on, chosen by the program entry (main.cpp): the platform's
// factory of OS services and the shell that runs the windows and the event loop.
struct Backends {
  PlatformFactory platform = nullptr;
  shell::ShellBackend shell = nullptr;
};

// Assembles the application (managed state, platform services, hooks), builds the application
// context on its own thread and runs the event loop until the program exits. Does not return:
// a normal exit ends the process with the requested code; a failure to start ends it with
// status 101 after a line on standard error.
[[noreturn]] void run(const shell::LaunchOptions& options, const Backends& backends);

}  // namespace wrenlow
