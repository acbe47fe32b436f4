#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_config.h"
#include "fakes/fake_app.h"
#include "shell/app_context.h"
#include "shell/capability_check.h"
#include "shell/capability_set.h"
#include "shell/command_router.h"
#include "shell/plugin.h"

namespace wrenlow::testing {

// Plug-ins initialised on a FakeApp and called through the shell's router with the program's
// capability set, the way a page's call arrives.
class PluginHarness {
 public:
  PluginHarness() {
    context.config = &config::app_config();
    context.package = &config::package_info();
    context.capabilities = resolved_capability_set();
    router.set_access_check(shell::capability_access_check(context.capabilities));
  }

  Result<void> add(shell::Plugin& plugin) {
    shell::PluginSetup setup(plugin.name(), app, context, router, page_scripts);
    return plugin.initialize(setup);
  }

  // The answer of one call; every call must be answered before route() returns.
  Result<nlohmann::ordered_json> call(std::string name, nlohmann::ordered_json args = nlohmann::ordered_json::object(),
                                      std::string window = "main") {
    std::optional<Result<nlohmann::ordered_json>> answer;
    Invocation invocation{std::move(name), std::move(args),
                          Resolver([&](Result<nlohmann::ordered_json> a) { answer = std::move(a); }),
                          std::move(window)};
    router.route(app, std::move(invocation));
    if (!answer) return fail("(no answer)");
    return std::move(*answer);
  }

  FakeApp app;
  AppContext context;
  shell::CommandRouter router;
  std::vector<std::string> page_scripts;
};

}  // namespace wrenlow::testing
