#include "lib/commands/control_commands.h"

#include <stdexcept>

#include "lib/control/control_actions.h"
#include "lib/desktop/external_link.h"

namespace wrenlow::commands {
namespace {

// Start-up always registers the services; their absence is a wiring fault, which the
// dispatcher's guard turns into an error answer.
DesktopServices& services_of(const CommandContext& context) {
  if (!context.desktop || !context.desktop->foreground || !context.desktop->create_input ||
      !context.desktop->link_opener)
    throw std::logic_error("the desktop services are not registered");
  return *context.desktop;
}

}  // namespace

Result<ControlActionsResult> execute_control_actions(const CommandContext& context, std::vector<ControlAction> actions,
                                                     std::vector<Region> regions) {
  DesktopServices& desktop = services_of(context);
  const ControlServices services{*desktop.foreground, desktop.create_input, desktop.sleep};
  return wrenlow::execute_control_actions(context.state, actions, regions, services);
}

Result<void> set_tracking_active(const CommandContext& context, bool active) {
  wrenlow::set_tracking_active(context.state, active);
  return {};
}

Result<std::optional<ActiveWindowInfo>> get_active_window_info(const CommandContext& context) {
  return wrenlow::get_active_window_info(*services_of(context).foreground);
}

Result<void> open_external_url(const CommandContext& context, std::string url) {
  DesktopServices& desktop = services_of(context);
  return wrenlow::open_external_url(*desktop.link_opener, desktop.system.os_display_name, url);
}

}  // namespace wrenlow::commands
