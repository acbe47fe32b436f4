#include "host/plugins/plugin_call.h"

#include <exception>
#include <utility>

namespace wrenlow::shell {

PluginCommand sync_plugin_command(PluginBody body) {
  return [body = std::move(body)](App& app, Invocation&& call) {
    Resolver resolver = call.resolver;
    try {
      const PluginCall plugin_call{CallSite{app, call.name, call.window}, call.args};
      resolver.answer(body(plugin_call));
    } catch (const std::exception& error) {
      resolver.reject("Command " + call.name + " failed: " + error.what());
    } catch (...) {
      resolver.reject("Command " + call.name + " failed.");
    }
  };
}

}  // namespace wrenlow::shell
