#pragma once

#include <memory>

#include "core/guarded.h"

namespace wrenlow {

// Managed state: whether the page reports tracking as running. One heap allocation shared by
// reference count; written by set_tracking_active, read by execute_control_actions.
struct ControllerState {
  std::shared_ptr<Guarded<bool>> tracking_active = std::make_shared<Guarded<bool>>(false);
};

}  // namespace wrenlow
