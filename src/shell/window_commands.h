#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/command_router.h"
#include "shell/window_host.h"

namespace wrenlow::shell {

// Registers the window commands (plugin:window|get_all_windows, close, available_monitors,
// current_monitor, set_size, set_position, set_always_on_top, set_focusable, center) and
// plugin:webview|create_webview_window, answered on the UI thread over `host`, which must outlive
// the router. Shapes and texts: docs/shell-commands.md.
[[nodiscard]] Status register_window_commands(CommandRouter& router, WindowHost& host);

// "No window is labelled \"{label}\"."
[[nodiscard]] std::string no_window_text(std::string_view label);

}  // namespace wrenlow::shell
