#pragma once

// What the program asks of the shell's tray: plain data, no GTK type, so the program's set-up
// hook can be tested with a fake App.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wrenlow {
class App;
}

namespace wrenlow::shell {

// An image as raw RGBA pixels, row by row from the top, 4 bytes per pixel.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  [[nodiscard]] bool valid() const {
    return width > 0 && height > 0 &&
           rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
  friend bool operator==(const IconImage&, const IconImage&) = default;
};

// One entry of a tray menu: an item (enabled, without accelerator) or a separator.
struct TrayMenuEntry {
  std::string id;  // what a click on the item reports; empty for a separator
  std::string text;
  bool separator = false;

  static TrayMenuEntry item(std::string id, std::string text) { return {std::move(id), std::move(text), false}; }
  static TrayMenuEntry make_separator() { return {{}, {}, true}; }
  friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// A click on a tray menu item.
struct TrayMenuEvent {
  std::string id;
};

// Called on the UI thread, with the application, for every click on a tray menu item.
using TrayMenuHandler = void (*)(App& app, const TrayMenuEvent& event);

struct TrayIconOptions {
  std::string id;  // the icon's name towards the desktop
  IconImage icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  // Open the menu on a left click as well as on a right click.
  bool menu_on_left_click = false;
  TrayMenuHandler on_menu_event = nullptr;
};

// A tray icon the shell has built: it stays on the desktop as long as this object lives.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

}  // namespace wrenlow::shell
