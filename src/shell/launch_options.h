#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/result.h"
#include "platform/environment_changes.h"

namespace wrenlow::shell {

struct LaunchOptions {
  // Started by a WebDriver session: accept automation, use an ephemeral web context.
  bool automation = false;
  // With automation: keep the web view's storage in the user's folders as a normal start does,
  // for tests of what a restart finds (the test gives the session a home of its own).
  bool keep_storage = false;

  // Settled by the program entry before any thread started (not command-line options): the GL
  // driver's name, asked again when none is given, and what was set in the environment for the
  // web processes, which the programs the host starts do not inherit.
  std::optional<std::string> gl_renderer{};
  platform::EnvironmentChanges environment_changes{};
};

// Reads the program's command-line options, all of them (GTK is given none): only
// "--automation" and, after it, "--keep-storage", and only in builds with automation support.
// Anything else, GTK's own switches included, is an error text.
Result<LaunchOptions> parse_launch_options(std::span<const std::string> args, bool automation_built);

}  // namespace wrenlow::shell
