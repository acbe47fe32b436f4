#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/command_router.h"

namespace wrenlow::shell {

// What a plug-in may add while the application is built.
class PluginSetup {
 public:
  PluginSetup(std::string_view module, App& app, const AppContext& context, CommandRouter& router,
              std::vector<std::string>& page_scripts)
      : module_(module), app_(app), context_(context), router_(router), page_scripts_(page_scripts) {}

  [[nodiscard]] App& app() const { return app_; }
  [[nodiscard]] const AppContext& context() const { return context_; }

  // Registers the command "plugin:{module}|{command}"; fails when the name is taken.
  Result<void> command(std::string_view command, PluginCommand handler) {
    std::string name = "plugin:" + std::string(module_) + "|" + std::string(command);
    if (!router_.add(name, std::move(handler))) return fail("command " + name + " is registered twice");
    return {};
  }

  // A script run at document start in the top frame of every window, after the host bridge.
  void page_script(std::string source) { page_scripts_.push_back(std::move(source)); }

 private:
  std::string_view module_;
  App& app_;
  const AppContext& context_;
  CommandRouter& router_;
  std::vector<std::string>& page_scripts_;
};

// A platform service of the shell (updater, global shortcuts, launch at login, link opener,
// key-value store). Plug-ins are initialised once, in the order they were registered, before
// any window exists.
class Plugin {
 public:
  virtual ~Plugin() = default;

  // The module name in its command identifiers ("plugin:{name}|{command}").
  [[nodiscard]] virtual std::string_view name() const = 0;

  [[nodiscard]] virtual Result<void> initialize(PluginSetup& setup) = 0;
};

}  // namespace wrenlow::shell
