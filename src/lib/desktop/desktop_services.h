#pragma once

#include <memory>

#include "lib/control/sleeper.h"
#include "platform/foreground_window.h"
#include "platform/input_simulator.h"
#include "platform/link_opener.h"
#include "platform/system_info.h"

namespace wrenlow {

// The platform services of the desktop commands, registered once as managed state at start-up
// (the Linux backends in run, fakes in tests). Used on the UI thread only.
struct DesktopServices {
  std::unique_ptr<ForegroundWindow> foreground;
  InputSimulatorFactory create_input;
  std::unique_ptr<LinkOpener> link_opener;
  Sleeper sleep = sleep_this_thread;
  platform::SystemNames system{};  // what the platform calls itself
};

}  // namespace wrenlow
