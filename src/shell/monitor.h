#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/invocation.h"

namespace wrenlow::shell {

// A rectangle of the screen in logical pixels (GDK's application pixels).
struct LogicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One monitor as the page sees it: position and size in physical pixels, and how many physical
// pixels one logical pixel covers.
struct Monitor {
  std::optional<std::string> name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale_factor = 1;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitor whose logical geometry is `geometry` at GDK's integer `scale` (anything below 1
// counts as 1, as GDK never reports less).
[[nodiscard]] Monitor physical_monitor(std::optional<std::string> name, const LogicalRect& geometry, int scale);

// {"name": text or null, "position": {"x", "y"}, "size": {"width", "height"}, "scaleFactor"}
[[nodiscard]] Json monitor_json(const Monitor& monitor);

// Where a window whose outer size (frame included) is `outer_width` x `outer_height` goes to be
// centred in `area`. A window larger than the area is aligned to its top-left corner instead, so
// that its title bar stays on screen.
[[nodiscard]] std::pair<int, int> centred_origin(const LogicalRect& area, int outer_width, int outer_height);

}  // namespace wrenlow::shell
