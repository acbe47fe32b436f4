#pragma once

#include <memory>

#include "shell/application.h"

namespace wrenlow::shell {

// The shell backend on GTK 3 and WebKitGTK (a ShellBackend): the desktop application with its
// web-view windows, ready to run its loop.
std::shared_ptr<ShellApp> make_gtk_shell(AppParts parts, const AppContext& context, const LaunchOptions& options);

}  // namespace wrenlow::shell
