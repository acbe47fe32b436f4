#pragma once

#include <span>
#include <string>

#include "core/result.h"

namespace wrenlow::shell {

struct LaunchOptions {
  // Started by a WebDriver session: accept automation, use an ephemeral web context.
  bool automation = false;
};

// Reads the program's command-line options, all of them (GTK is given none): only
// "--automation", and only in builds with automation support. Anything else, GTK's own switches
// included, is an error text.
Result<LaunchOptions> parse_launch_options(std::span<const std::string> args, bool automation_built);

}  // namespace wrenlow::shell
