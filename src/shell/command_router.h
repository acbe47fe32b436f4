#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/invocation.h"
#include "shell/app.h"

namespace wrenlow::shell {

// A command of the shell or of a plug-in, named "plugin:{module}|{command}". It answers the call
// through the invocation's resolver, now or later.
using PluginCommand = std::function<void(App&, Invocation&&)>;

// Decides whether the window labelled `window` may call the shell or plug-in command `command`;
// returns the refusal text ("Command … not allowed by ACL"), or nothing to allow it.
using AccessCheck = std::function<std::optional<std::string>(std::string_view command, std::string_view window)>;

// The program's own command handler: answers and returns true for its commands, returns false
// (leaving the call unanswered) for any other name.
using InvokeHandler = bool (*)(App&, Invocation);

// Routes each page call: a registered shell or plug-in command (after the access check), else
// the program's handler, else the shell's "Command {name} not found". Every call is answered
// exactly once; the whole route runs inside run_call_guarded, so a command that throws answers
// "Command {name} failed: …" and the handlers below need no guard of their own. Filled while the
// application is built; route() runs on the UI thread.
class CommandRouter {
 public:
  // Returns false when a command of that name is already registered.
  bool add(std::string name, PluginCommand command);
  void set_access_check(AccessCheck check) { access_check_ = std::move(check); }
  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = handler; }

  void route(App& app, Invocation call) const;

 private:
  std::map<std::string, PluginCommand, std::less<>> commands_;
  AccessCheck access_check_;
  InvokeHandler invoke_handler_ = nullptr;
};

}  // namespace wrenlow::shell
