#pragma once

#include "core/result.h"

namespace wrenlow {

// Starting the program when the user logs in: one entry under the product name that runs this
// executable. UI thread.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  [[nodiscard]] virtual Result<bool> is_enabled() = 0;
  [[nodiscard]] virtual Status enable() = 0;   // writes (or rewrites) the entry
  [[nodiscard]] virtual Status disable() = 0;  // removes it; nothing to remove is not an error
};

}  // namespace wrenlow
