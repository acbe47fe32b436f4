/*
 * Checks each command-line argument in order against the two accepted options.
 */
#include "shell/launch_options.h"

namespace wrenlow::shell {

Result<LaunchOptions> parse_launch_options(std::span<const std::string> args, bool automation_built) {
  LaunchOptions options;
  for (const std::string& arg : args) {
    if (arg == "--automation") {
      if (!automation_built) return fail("this build of Wrenlow has no automation support (--automation)");
      options.automation = true;
    } else if (arg == "--keep-storage" && options.automation) {
      options.keep_storage = true;
    } else {
      return fail("unknown option " + arg);
    }
  }
  return options;
}

}  // namespace wrenlow::shell
