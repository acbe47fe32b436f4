#include "lib/commands/app_commands.h"

#include "platform/system_info.h"

namespace wrenlow {

Result<std::string> desktop_platform(const CommandContext&) { return std::string(platform::os_name()); }

Result<void> quit_app(const CommandContext& context) {
  context.app.exit(0);
  return {};
}

}  // namespace wrenlow
