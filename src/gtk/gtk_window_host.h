#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <functional>

#include "app_config.h"
#include "gtk/webkit_window_registry.h"
#include "shell/window_host.h"

namespace wrenlow::shell {

// What the window host asks of the application that owns the windows.
struct GtkWindowActions {
  // A window with the application's web context and bridge.
  std::function<Result<WebWindow*>(const config::WindowConfig& config)> create;
  // A close request as from the window's close button: the window-event hook may refuse it.
  std::function<void(std::string_view label)> request_close;
};

// The window commands' view of the desktop application's GTK windows and GDK's monitors.
// UI thread only.
class GtkWindowHost final : public WindowHost {
 public:
  GtkWindowHost(WindowRegistry& windows, GtkWindowActions actions) : windows_(windows), actions_(std::move(actions)) {}

  [[nodiscard]] std::vector<std::string> window_labels() const override;
  [[nodiscard]] bool has_window(std::string_view label) const override;
  [[nodiscard]] std::vector<Monitor> monitors() const override;
  [[nodiscard]] std::optional<Monitor> monitor_of(std::string_view label) const override;

  void set_size(std::string_view label, int width, int height) override;
  void set_position(std::string_view label, int x, int y) override;
  void set_always_on_top(std::string_view label, bool on_top) override;
  void set_focusable(std::string_view label, bool focusable) override;
  void center(std::string_view label) override;
  void request_close(std::string_view label) override;
  Status create_webview_window(const WebviewWindowOptions& options) override;

 private:
  WindowRegistry& windows_;
  GtkWindowActions actions_;
};

}  // namespace wrenlow::shell
