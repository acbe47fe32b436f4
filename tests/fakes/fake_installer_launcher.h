#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/installer_launcher.h"

namespace wrenlow::testing {

// Records the installers it was asked to start; fails with `failure` when that is set.
class FakeInstallerLauncher final : public platform::InstallerLauncher {
 public:
  struct Launch {
    std::vector<std::uint8_t> installer;
    std::vector<std::string> arguments;
  };

  Status launch(std::span<const std::uint8_t> installer, std::span<const std::string> arguments) override {
    if (failure) return fail(*failure);
    launches.push_back({{installer.begin(), installer.end()}, {arguments.begin(), arguments.end()}});
    return {};
  }

  std::optional<std::string> failure;
  std::vector<Launch> launches;
};

}  // namespace wrenlow::testing
