#include <cstdio>
#include <string>
#include <vector>

#include "lib/run.h"
#include "shell/automation.h"
#include "shell/display.h"
#include "shell/launch_options.h"

namespace wrenlow {

int main_entry(int argc, char** argv) {
  if (auto display = shell::open_display(argc, argv); !display) {
    std::fprintf(stderr, "%s\n", display.error().c_str());
    return 1;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = shell::parse_launch_options(args, shell::automation_built());
  if (!options) {
    std::fprintf(stderr, "wrenlow-desktop: %s\n", options.error().c_str());
    return 2;
  }
  shell::prepare_automation_environment(options->automation);
  run(*options);
}

}  // namespace wrenlow

int main(int argc, char** argv) { return wrenlow::main_entry(argc, argv); }
