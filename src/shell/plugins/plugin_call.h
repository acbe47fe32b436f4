#pragma once

#include <functional>
#include <string_view>

#include "core/invocation.h"
#include "core/result.h"
#include "shell/command_args.h"
#include "shell/command_router.h"

namespace wrenlow::shell {

// One call of a plug-in command as its body sees it.
struct PluginCall {
  CallSite site;     // the app, the command identifier and the calling window's label
  const Json& args;  // the page's object of named arguments

  // Takes one argument, or the shell's argument error text.
  template <class T>
  [[nodiscard]] Result<T> arg(const Arg<T>& wanted) const {
    return take_arg(wanted, args, site);
  }
};

// A plug-in command body that answers on the UI thread with a JSON value or an error text.
using PluginBody = std::function<Result<Json>(const PluginCall&)>;

// The router's form of a body: decodes nothing itself, answers the call exactly once (anything
// the body throws becomes an error answer in the router).
[[nodiscard]] PluginCommand sync_plugin_command(PluginBody body);

}  // namespace wrenlow::shell
