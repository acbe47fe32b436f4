#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foreground_window.h"

namespace wrenlow {

// The foreground window as the page receives it; all coordinates in screen pixels.
struct ActiveWindowInfo {
  std::string app_name;
  std::string title;
  std::string process_path;  // valid text: bad byte sequences of the OS path became U+FFFD
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// nullopt when the foreground window cannot be read; this command has no error answer.
[[nodiscard]] std::optional<ActiveWindowInfo> get_active_window_info(ForegroundWindow& foreground);

// Keys appName, title, processPath, x, y, width, height.
void to_json(nlohmann::ordered_json& json, const ActiveWindowInfo& info);

}  // namespace wrenlow
