#include "lib/tray.h"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/exit_flow.h"

namespace wrenlow {

namespace {

constexpr std::string_view kTrayId = "wrenlow";
constexpr std::string_view kTooltip = "Wrenlow";
constexpr std::string_view kMainWindow = "main";

}  // namespace

std::vector<shell::TrayMenuEntry> tray_menu() {
  return {
      shell::TrayMenuEntry::item("toggle", "Start / stop Wrenlow"),
      shell::TrayMenuEntry::item("settings", "Open Wrenlow"),
      shell::TrayMenuEntry::make_separator(),
      shell::TrayMenuEntry::item("quit", "Quit"),
  };
}

Result<void> build_tray(App& app) {
  auto icon = app.default_window_icon();
  if (!icon) return fail("the application has no default window icon for the tray");
  shell::TrayIconOptions tray{
      .id = std::string(kTrayId),
      .icon = std::move(*icon),
      .tooltip = std::string(kTooltip),
      .menu = tray_menu(),
      .menu_on_left_click = true,
      .on_menu_event = &on_tray_menu_event,
  };
  return app.add_tray_icon(std::move(tray));
}

void on_tray_menu_event(App& app, const shell::TrayMenuEvent& event) {
  // The page decides what each event means; a failed emit changes nothing here.
  if (event.id == "quit") {
    begin_exit_flow(app);
  } else if (event.id == "settings") {
    // Either step may fail (no such window); the other is still tried, and the page is told anyway.
    (void)app.show_window(kMainWindow);
    (void)app.focus_window(kMainWindow);
    (void)app.emit_all("wrenlow://show-settings", nullptr);
  } else if (event.id == "toggle") {
    (void)app.emit_all("wrenlow://toggle", nullptr);
  }
}

}  // namespace wrenlow
