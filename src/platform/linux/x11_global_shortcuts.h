#pragma once

#include <memory>
#include <string>

#include "platform/global_shortcuts.h"

namespace wrenlow {

// Shortcuts taken with XGrabKey on the root window, on a connection of their own that the GLib
// main loop watches (the handlers run from the default main context, the UI thread). The
// connection opens on the first grab; `display_name` empty means $DISPLAY. A press hands the
// keyboard straight back to the focused application, so that it sees the modifiers go up again;
// the release is then told from the key state.
[[nodiscard]] std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(std::string display_name = {});

}  // namespace wrenlow
