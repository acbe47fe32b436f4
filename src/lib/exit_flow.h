#pragma once

#include "shell/app.h"
#include "shell/window_event.h"

namespace wrenlow {

// The window-event hook: turns a close request on the main window into the exit flow.
void on_main_window_event(App& app, shell::WindowEvent& event);

}  // namespace wrenlow
