#pragma once

#include <vector>

#include "core/result.h"
#include "shell/app.h"
#include "shell/tray_icon.h"

namespace wrenlow {

// The tray menu, in order: "toggle", "settings", a separator, "quit".
std::vector<shell::TrayMenuEntry> tray_menu();

// The set-up hook: builds the tray icon "wrenlow" with the default window icon, the tooltip
// "Wrenlow" and the tray menu, once the main window exists. Any failure is returned at once and
// stops the start.
Result<void> build_tray(App& app);

// Every click on the tray menu. Ids are matched byte for byte: "toggle" and "settings" raise their
// events in the pages ("settings" first shows and focuses the main window), "quit" starts the exit
// flow; any other id does nothing. UI thread.
void on_tray_menu_event(App& app, const shell::TrayMenuEvent& event);

}  // namespace wrenlow
