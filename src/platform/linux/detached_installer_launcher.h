#pragma once

#include <string>

#include "platform/environment_changes.h"
#include "platform/installer_launcher.h"

namespace wrenlow::platform {

// Linux backend: the installer is an executable. It is written as "wrenlow-installer" (mode 0700)
// into a fresh folder made by mkdtemp (mode 0700) and started with posix_spawn in a session of its
// own, its standard streams on /dev/null, no other descriptor inherited, and the environment
// without what the program set there for itself.
class DetachedInstallerLauncher final : public InstallerLauncher {
 public:
  // `temp_root` is where the private folder is made; empty means $TMPDIR when it is an absolute
  // path, else /tmp.
  explicit DetachedInstallerLauncher(std::string temp_root = {}, EnvironmentChanges host_environment = {});

  Status launch(std::span<const std::uint8_t> installer, std::span<const std::string> arguments) override;

 private:
  std::string temp_root_;
  EnvironmentChanges host_environment_;  // undone for the installer: it gets the user's environment
};

}  // namespace wrenlow::platform
