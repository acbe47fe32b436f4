#pragma once

#include "host/application.h"

namespace wrenlow::shell {

// The shell backend on GTK 3 and WebKitGTK (a ShellRunner): the desktop application with its
// web-view windows, run until the program exits.
Result<int> run_gtk_shell(AppParts parts, const AppContext& context, const LaunchOptions& options);

}  // namespace wrenlow::shell
