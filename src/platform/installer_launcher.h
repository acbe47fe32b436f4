#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"

namespace wrenlow::platform {

// Starts a downloaded installer. The installer outlives the program: it is started on its own,
// not as a child the program waits for.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;

  // Writes `installer` to a new folder that only the current user can reach and starts it there
  // with `arguments`, without a shell. Succeeds once the installer is running.
  virtual Status launch(std::span<const std::uint8_t> installer, std::span<const std::string> arguments) = 0;
};

}  // namespace wrenlow::platform
