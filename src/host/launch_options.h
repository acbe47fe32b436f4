#pragma once

#include <span>
#include <string>

#include "core/result.h"

namespace wrenlow::shell {

struct LaunchOptions {
  // Started by a WebDriver session: accept automation, use an ephemeral web context.
  bool automation = false;
};

// Reads the program's own command-line options (GTK has already taken its own): only
// "--automation", and only in builds with automation support. Anything else is an error text.
Result<LaunchOptions> parse_launch_options(std::span<const std::string> args, bool automation_built);

}  // namespace wrenlow::shell
