#pragma once

#include "platform/platform_services.h"

namespace wrenlow {

// The Linux desktop's services (a PlatformFactory): the Secret Service, one X connection shared
// by the foreground-window query and the input simulators, GIO's link opener, X11 global
// shortcuts, an XDG autostart entry, POSIX files and the detached installer launcher.
[[nodiscard]] PlatformServices make_linux_platform(const ProgramIdentity& program);

// What the Linux platform calls itself, its update target for this build's architecture included.
[[nodiscard]] platform::SystemNames linux_system_names();

}  // namespace wrenlow
