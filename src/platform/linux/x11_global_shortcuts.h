#pragma once

#include <memory>
#include <string>

#include "platform/global_shortcuts.h"

namespace wrenlow {

// Shortcuts taken with key grabs on the root window, on a connection of their own read by a
// thread of its own; the handlers run from the default main context (the UI thread). The
// connection opens on the first grab; `display_name` empty means $DISPLAY. The keyboard goes back
// to the focused application the moment a press arrives, with every key event that came meanwhile,
// so it sees each modifier it saw go down go up again; the release is then told from the key
// state. The grabs follow changes of the keyboard layout.
[[nodiscard]] std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(std::string display_name = {});

}  // namespace wrenlow
