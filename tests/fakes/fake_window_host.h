/*
 * A WindowHost whose windows are the `windows` list of labels and whose monitors come from
 * `monitor_list` and `window_monitor`. Every command that changes a window is appended to
 * `operations` as one text line. Closing and creating windows edit `windows`, so has_window and
 * window_labels reflect them right away. Tests set the public fields first and read `operations`
 * and `created` afterwards.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_host.h"

namespace wrenlow::testing {

// Windows as a list of labels and monitors as a list; every operation is recorded as a line
// ("set_size main 360x132") in the order the commands asked for it.
class FakeWindowHost final : public shell::WindowHost {
 public:
  [[nodiscard]] std::vector<std::string> window_labels() const override { return windows; }
  [[nodiscard]] bool has_window(std::string_view label) const override {
    return std::ranges::find(windows, label) != windows.end();
  }
  [[nodiscard]] std::vector<shell::Monitor> monitors() const override { return monitor_list; }
  // The label is ignored: every window reports the same `window_monitor`, and none when it is
  // unset.
  [[nodiscard]] std::optional<shell::Monitor> monitor_of(std::string_view) const override { return window_monitor; }

  void set_size(std::string_view label, int width, int height) override {
    // For example, width 360 and height 132 on "main" give "set_size main 360x132".
    record("set_size", label, std::to_string(width) + "x" + std::to_string(height));
  }
  void set_position(std::string_view label, int x, int y) override {
    record("set_position", label, std::to_string(x) + "," + std::to_string(y));
  }
  void set_always_on_top(std::string_view label, bool on_top) override {
    record("set_always_on_top", label, on_top ? "true" : "false");
  }
  void set_focusable(std::string_view label, bool focusable) override {
    record("set_focusable", label, focusable ? "true" : "false");
  }
  void center(std::string_view label) override { record("center", label, ""); }
  void request_close(std::string_view label) override {
    record("request_close", label, "");
    // With `refuse_close` set, the request is still logged but the label stays in `windows`.
    if (!refuse_close) std::erase(windows, std::string(label));
  }
  // This always succeeds and appends the label even when it is already listed, so a duplicate
  // label appears twice in window_labels().
  Status create_webview_window(const shell::WebviewWindowOptions& options) override {
    created.push_back(options);
    windows.push_back(options.label);
    return {};
  }

  std::vector<std::string> windows{"main"};
  std::vector<shell::Monitor> monitor_list;
  std::optional<shell::Monitor> window_monitor;
  bool refuse_close = false;  // as the window-event hook does for "main"
  std::vector<std::string> operations;
  std::vector<shell::WebviewWindowOptions> created;

 private:
  void record(std::string_view what, std::string_view label, const std::string& detail) {
    std::string line = std::string(what) + " " + std::string(label);
    // An empty detail adds nothing, so center on "main" records just "center main" with no
    // trailing space.
    if (!detail.empty()) line += " " + detail;
    operations.push_back(std::move(line));
  }
};

}  // namespace wrenlow::testing
