#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "lib/command_context.h"
#include "lib/control/control_records.h"
#include "lib/desktop/active_window_info.h"

// The desktop commands as the dispatcher calls them: each takes the platform services from the
// context and hands them to the body in lib/control or lib/desktop.
namespace wrenlow::commands {

Result<ControlActionsResult> execute_control_actions(const CommandContext& context, std::vector<ControlAction> actions,
                                                     std::vector<Region> regions);
Result<void> set_tracking_active(const CommandContext& context, bool active);
Result<std::optional<ActiveWindowInfo>> get_active_window_info(const CommandContext& context);
Result<void> open_external_url(const CommandContext& context, std::string url);

}  // namespace wrenlow::commands
