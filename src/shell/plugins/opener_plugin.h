#pragma once

#include <string_view>

#include "shell/plugin.h"

namespace wrenlow::shell {

// The link opener: hands URLs to the system's default handler.
class OpenerPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "opener"; }
  [[nodiscard]] Result<void> initialize(PluginSetup&) override { return {}; }
};

}  // namespace wrenlow::shell
