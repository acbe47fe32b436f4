#include "lib/desktop/active_window_info.h"

#include "core/text/utf8.h"

namespace wrenlow {

std::optional<ActiveWindowInfo> get_active_window_info(ForegroundWindow& foreground) {
  auto window = foreground.query();
  if (!window) return std::nullopt;
  const WindowRect& rect = window->rect;
  return ActiveWindowInfo{window->app_name,
                          window->title,
                          to_valid_utf8(window->executable_path),
                          static_cast<double>(rect.left),
                          static_cast<double>(rect.top),
                          static_cast<double>(rect.width),
                          static_cast<double>(rect.height)};
}

void to_json(nlohmann::ordered_json& out, const ActiveWindowInfo& info) {
  out = nlohmann::ordered_json{{"appName", info.app_name},
                               {"title", info.title},
                               {"processPath", info.process_path},
                               {"x", info.x},
                               {"y", info.y},
                               {"width", info.width},
                               {"height", info.height}};
}

}  // namespace wrenlow
