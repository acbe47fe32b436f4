/*
 * Registers three commands that pass the page's requests straight to the launch-at-login service.
 * Each turns the service's result or error into a JSON answer.
 */
#include "shell/plugins/autostart_plugin.h"

#include "shell/plugins/plugin_call.h"

namespace wrenlow::shell {

Result<void> AutostartPlugin::initialize(PluginSetup& setup) {
  // A null service makes initialisation fail before any command is registered.
  if (!service_) return fail("no launch-at-login service was given");
  // Each handler holds its own shared_ptr copy, so the service outlives the plug-in for as long as
  // the router keeps the handlers.
  auto service = service_;
  if (auto added = setup.command("is_enabled", sync_plugin_command([service](const PluginCall&) -> Result<Json> {
                                   auto enabled = service->is_enabled();
                                   if (!enabled) return fail(enabled.error());
                                   return Json(*enabled);
                                 }));
      !added)
    return added;
  if (auto added = setup.command("enable", sync_plugin_command([service](const PluginCall&) -> Result<Json> {
                                   if (auto done = service->enable(); !done) return fail(done.error());
                                   return Json(nullptr);
                                 }));
      !added)
    return added;
  return setup.command("disable", sync_plugin_command([service](const PluginCall&) -> Result<Json> {
                         if (auto done = service->disable(); !done) return fail(done.error());
                         return Json(nullptr);
                       }));
}

}  // namespace wrenlow::shell
