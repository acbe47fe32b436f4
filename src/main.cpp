#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gtk/gtk_display.h"
#include "gtk/gtk_shell.h"
#include "gtk/host_environment.h"
#include "gtk/webkit_automation.h"
#include "shell/launch_options.h"
#include "lib/run.h"
#include "platform/linux/linux_platform.h"

// The program entry and the one place that picks the backends: the Linux platform services and
// the GTK/WebKit shell. Everything below it sees only their interfaces.
namespace wrenlow {

int main_entry(int argc, char** argv) {
  // Only the program's own switches are taken. GTK would read its switches (--gtk-module,
  // --g-fatal-warnings, ...) out of the command line first, so it is handed the program name alone.
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = shell::parse_launch_options(args, shell::automation_built());
  if (!options) {
    std::fprintf(stderr, "wrenlow-desktop: %s\n", options.error().c_str());
    return 2;
  }
  // First, while this is the only thread: GTK, GLib and the GL driver start threads of their own.
  shell::HostEnvironment environment = shell::prepare_host_environment(options->automation);
  options->gl_renderer = std::move(environment.gl_renderer);
  options->environment_changes = std::move(environment.changes);
  int gtk_argc = argc > 0 ? 1 : 0;
  char* gtk_args[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  char** gtk_argv = gtk_args;
  if (auto display = shell::open_display(gtk_argc, gtk_argv); !display) {
    std::fprintf(stderr, "%s\n", display.error().c_str());
    return 1;
  }
  run(*options, {.platform = &make_linux_platform, .shell = &shell::make_gtk_shell});
}

}  // namespace wrenlow

int main(int argc, char** argv) {
  // The asset server decompresses the vision runtime and models (tens of MB) on worker threads.
  // Under glibc's sliding mmap threshold such buffers land in thread arenas, which keep the pages
  // once the buffers are freed; a fixed threshold keeps them in mappings of their own, returned to
  // the system on free, so the program's memory goes back down after the page has loaded them.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  return wrenlow::main_entry(argc, argv);
}
