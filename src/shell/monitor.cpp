/*
 * Converts GDK's logical monitor geometry to physical pixels, renders monitors as JSON, and
 * centres windows in an area.
 */
#include "shell/monitor.h"

#include <algorithm>

namespace wrenlow::shell {

Monitor physical_monitor(std::optional<std::string> name, const LogicalRect& geometry, int scale) {
  // For example, scale 2 turns a logical 1920x1080 at (1920, 0) into 3840x2160 at (3840, 0). A
  // scale of 0 or less counts as 1.
  const int factor = std::max(scale, 1);
  return Monitor{.name = std::move(name),
                 .x = geometry.x * factor,
                 .y = geometry.y * factor,
                 .width = geometry.width * factor,
                 .height = geometry.height * factor,
                 .scale_factor = static_cast<double>(factor)};
}

Json monitor_json(const Monitor& monitor) {
  return Json{{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
              {"position", {{"x", monitor.x}, {"y", monitor.y}}},
              {"size", {{"width", monitor.width}, {"height", monitor.height}}},
              {"scaleFactor", monitor.scale_factor}};
}

std::pair<int, int> centred_origin(const LogicalRect& area, int outer_width, int outer_height) {
  // For example, an area 1920 wide and a window 800 wide give x = area.x + 560. A window 2000 wide
  // gives a negative gap, which is clamped to 0.
  const int x = area.x + std::max(0, (area.width - outer_width) / 2);
  const int y = area.y + std::max(0, (area.height - outer_height) / 2);
  return {x, y};
}

}  // namespace wrenlow::shell
