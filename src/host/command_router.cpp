#include "host/command_router.h"

#include <exception>

namespace wrenlow::shell {

bool CommandRouter::add(std::string name, PluginCommand command) {
  return commands_.try_emplace(std::move(name), std::move(command)).second;
}

void CommandRouter::route(App& app, Invocation call) const {
  Resolver resolver = call.resolver;
  const std::string name = call.name;
  try {
    // Every shell and plug-in name meets the access check first, implemented or not, so a
    // refused name answers "not allowed" and never reaches the program's handler.
    const auto found = commands_.find(name);
    const bool shell_command = name.starts_with("plugin:") || found != commands_.end();
    if (shell_command && access_check_) {
      if (auto refusal = access_check_(name, call.window)) {
        resolver.reject(std::move(*refusal));
        return;
      }
    }
    if (found != commands_.end()) {
      found->second(app, std::move(call));
      return;
    }
    if (!shell_command && invoke_handler_ && invoke_handler_(app, std::move(call))) return;
    resolver.reject("Command " + name + " not found");
  } catch (const std::exception& e) {
    resolver.reject("Command " + name + " failed: " + e.what());
  } catch (...) {
    resolver.reject("Command " + name + " failed.");
  }
}

}  // namespace wrenlow::shell
