#pragma once

#include <memory>

#include "platform/installer_launcher.h"

namespace wrenlow {

// The platform service of the update commands, registered once as managed state at start-up
// (the platform's launcher in run, a fake in tests). Used from the update tasks.
struct UpdateServices {
  std::unique_ptr<platform::InstallerLauncher> installer_launcher;
};

}  // namespace wrenlow
