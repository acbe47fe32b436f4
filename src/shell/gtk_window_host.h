/*
 * Declares the GTK-backed WindowHost, which holds a DesktopApp by reference. It overrides
 * WindowHost's window queries, monitor queries and window changes, each addressed by label.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_host.h"

namespace wrenlow::shell {

// A forward declaration is enough here, since the host stores only a reference.
class DesktopApp;

// The window commands' view of the desktop application's GTK windows and GDK's monitors.
// UI thread only.
class GtkWindowHost final : public WindowHost {
 public:
  explicit GtkWindowHost(DesktopApp& app) : app_(app) {}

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
  // Not owned: the DesktopApp given to the constructor must outlive this host.
  DesktopApp& app_;
};

}  // namespace wrenlow::shell
