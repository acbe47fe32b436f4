#include "lib/commands/app_commands.h"

namespace wrenlow {

Result<std::string> desktop_platform(const CommandContext& context) {
  if (context.desktop == nullptr || context.desktop->system.os_name.empty())
    return fail("the platform services are not registered");
  return context.desktop->system.os_name;
}

Result<void> quit_app(const CommandContext& context) {
  context.app.exit(0);
  return {};
}

}  // namespace wrenlow
