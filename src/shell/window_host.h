#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/monitor.h"
#include "shell/webview_window_options.h"

namespace wrenlow::shell {

// The windows and monitors the window and web-view commands act on (window_commands.h).
// UI thread only. Sizes and positions are logical pixels; monitors come in physical pixels.
// Operations on a label that names no window do nothing: the commands check first.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
  [[nodiscard]] virtual bool has_window(std::string_view label) const = 0;
  [[nodiscard]] virtual std::vector<Monitor> monitors() const = 0;
  // The monitor that holds most of the window (the nearest one when it is off every monitor);
  // none when there is no monitor at all.
  [[nodiscard]] virtual std::optional<Monitor> monitor_of(std::string_view label) const = 0;

  virtual void set_size(std::string_view label, int width, int height) = 0;
  // Puts the window's outer top-left corner (its frame, where it has one) at x, y.
  virtual void set_position(std::string_view label, int x, int y) = 0;
  virtual void set_always_on_top(std::string_view label, bool on_top) = 0;
  virtual void set_focusable(std::string_view label, bool focusable) = 0;
  // Centres the window in the work area of its monitor.
  virtual void center(std::string_view label) = 0;
  // A close request, as from the window's close button: the window-event hook may refuse it,
  // otherwise the window is destroyed before this returns.
  virtual void request_close(std::string_view label) = 0;

  // Opens a window with a web view that gets the same bridge, scheme and policy as the
  // configured windows. Fails when the label is taken.
  virtual Status create_webview_window(const WebviewWindowOptions& options) = 0;
};

}  // namespace wrenlow::shell
