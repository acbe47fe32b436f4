#pragma once

#include <optional>
#include <string>

#include "platform/launch_at_login.h"

namespace wrenlow::testing {

// Launch at login as one flag; `failure` makes every operation fail with that text.
class FakeLaunchAtLogin final : public LaunchAtLogin {
 public:
  Result<bool> is_enabled() override {
    if (failure) return fail(*failure);
    return enabled;
  }
  Status enable() override {
    if (failure) return fail(*failure);
    enabled = true;
    return {};
  }
  Status disable() override {
    if (failure) return fail(*failure);
    enabled = false;
    return {};
  }

  bool enabled = false;
  std::optional<std::string> failure;
};

}  // namespace wrenlow::testing
