#pragma once

#include <functional>
#include <string_view>

#include "core/invocation.h"
#include "core/result.h"
#include "shell/command_router.h"
#include "shell/event_listeners.h"

namespace wrenlow::shell {

// Hands one event to the page of one window. UI thread.
using EventDelivery = std::function<void(std::string_view window, std::string_view event, const Json& payload)>;

// Registers plugin:event|listen, unlisten, emit and emit_to over `listeners`, which must outlive
// the router. Events go to the windows whose pages listen to them, the sender's included.
// Shapes and texts: docs/shell-commands.md.
[[nodiscard]] Status register_event_commands(CommandRouter& router, EventListeners& listeners, EventDelivery deliver);

}  // namespace wrenlow::shell
