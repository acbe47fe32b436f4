#pragma once

#include <string_view>

#include "shell/plugin.h"

namespace wrenlow::shell {

// The application updater. The program drives updates through its own check_for_update and install_update commands; the
// plug-in grants the page none of its own.
class UpdaterPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "updater"; }
  [[nodiscard]] Result<void> initialize(PluginSetup&) override { return {}; }
};

}  // namespace wrenlow::shell
