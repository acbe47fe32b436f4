#pragma once

#include <string>

#include "platform/environment_changes.h"

namespace wrenlow::shell {

// What the program entry settles before anything else runs.
struct HostEnvironment {
  std::string gl_renderer;               // the GL driver's name (gl_renderer.h), empty when none answered
  platform::EnvironmentChanges changes;  // what was set for the web processes, not for programs the host starts
};

// Sets the environment the web processes inherit: Skia's CPU painter on a software rasteriser
// (unless the user chose otherwise), and no inspector server outside automation. Call first in
// the program entry, while the process has a single thread: setenv races every other thread's
// getenv, and GTK, GLib and the GL driver all start threads of their own. The GL driver is
// therefore asked in a short-lived child process, whose driver threads end with it.
[[nodiscard]] HostEnvironment prepare_host_environment(bool automation);

}  // namespace wrenlow::shell
