#include "shell/command_router.h"

#include <utility>

namespace wrenlow::shell {

bool CommandRouter::add(std::string name, PluginCommand command) {
  return commands_.try_emplace(std::move(name), std::move(command)).second;
}

void CommandRouter::route(App& app, Invocation call) const {
  run_call_guarded(std::move(call), [&](Invocation&& routed) {
    // Every shell and plug-in name meets the access check first, implemented or not, so a
    // refused name answers "not allowed" and never reaches the program's handler.
    const auto found = commands_.find(routed.name);
    const bool shell_command = routed.name.starts_with("plugin:") || found != commands_.end();
    if (shell_command && access_check_) {
      if (auto refusal = access_check_(routed.name, routed.window)) {
        routed.resolver.reject(std::move(*refusal));
        return;
      }
    }
    if (found != commands_.end()) {
      found->second(app, std::move(routed));
      return;
    }
    Resolver resolver = routed.resolver;
    const std::string name = routed.name;
    if (!shell_command && invoke_handler_ && invoke_handler_(app, std::move(routed))) return;
    resolver.reject("Command " + name + " not found");
  });
}

}  // namespace wrenlow::shell
