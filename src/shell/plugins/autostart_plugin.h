#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "shell/plugin.h"
#include "platform/launch_at_login.h"

namespace wrenlow::shell {

// Launch at login, switched by the page. Commands (docs/shell-commands.md):
//   plugin:autostart|is_enabled {} -> boolean
//   plugin:autostart|enable     {} -> null
//   plugin:autostart|disable    {} -> null
class AutostartPlugin final : public Plugin {
 public:
  // The service already knows its entry: the product name and the command line it starts.
  explicit AutostartPlugin(std::unique_ptr<LaunchAtLogin> service) : service_(std::move(service)) {}

  [[nodiscard]] std::string_view name() const override { return "autostart"; }
  [[nodiscard]] Result<void> initialize(PluginSetup& setup) override;

 private:
  std::shared_ptr<LaunchAtLogin> service_;
};

}  // namespace wrenlow::shell
