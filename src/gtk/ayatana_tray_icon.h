#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "shell/tray_icon.h"

namespace wrenlow::shell {

// The tray icon on Linux: a StatusNotifierItem through libayatana-appindicator. The icon is
// published as a PNG in a private folder under `app_folder` in the user's runtime folder, the
// tooltip as the item's title (what status notifier hosts show on hover), and the menu as a GtkMenu
// that the library exports over D-Bus (com.canonical.dbusmenu). Hosts open the menu on a left and a right click
// alike. Without a StatusNotifierWatcher on the session bus, or without a bus, the library shows an
// X tray icon instead; the session bus is watched for a watcher that appears later (a desktop
// panel that starts after the program, or starts again), and the item is registered with it.
//
// `on_click` runs on the UI thread for every click on a menu item; what it throws is dropped.
// UI thread only.
Result<std::unique_ptr<TrayIcon>> make_ayatana_tray_icon(const TrayIconOptions& options, std::string_view app_folder,
                                                         std::function<void(const TrayMenuEvent&)> on_click);

}  // namespace wrenlow::shell
