#include "shell/plugins/plugin_call.h"

#include <utility>

namespace wrenlow::shell {

PluginCommand sync_plugin_command(PluginBody body) {
  // The router's guard answers a body that throws.
  return [body = std::move(body)](App& app, Invocation&& call) {
    const PluginCall plugin_call{CallSite{app, call.name, call.window}, call.args};
    call.resolver.answer(body(plugin_call));
  };
}

}  // namespace wrenlow::shell
