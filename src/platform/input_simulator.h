#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/result.h"
#include "platform/key.h"

namespace wrenlow {

enum class ScrollAxis { Vertical, Horizontal };

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A display's area in the pointer's screen pixels.
struct DisplayArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Synthetic keyboard and mouse input into the desktop's input queue, as if the user typed and
// clicked; the events go to whatever has the focus. One simulator serves one request: it
// remembers every key and button it has pressed and not yet released, and destroying it releases
// them. Every operation either succeeds or fails with a display text the callers pass on as is.
// Not thread-safe: it belongs to the thread that created it.
class InputSimulator {
 public:
  virtual ~InputSimulator() = default;

  [[nodiscard]] virtual Status key_down(const Key& key) = 0;
  [[nodiscard]] virtual Status key_up(const Key& key) = 0;

  // n wheel notches in one go; plus is down (vertical) or right (horizontal).
  [[nodiscard]] virtual Status scroll(std::int32_t steps, ScrollAxis axis) = 0;

  // Screen pixels of the desktop's coordinates (those of the foreground window's rectangle).
  [[nodiscard]] virtual Status move_pointer_to(ScreenPoint point) = 0;
  [[nodiscard]] virtual Result<ScreenPoint> pointer_position() = 0;
  // The primary display as it is at the time of the call: its origin need not be (0, 0) where
  // several monitors make up the desktop.
  [[nodiscard]] virtual Result<DisplayArea> primary_display() = 0;

  // Presses and releases the left button where the pointer is.
  [[nodiscard]] virtual Status click_left() = 0;
};

// Creates a simulator for one request; fails with the backend's display text.
using InputSimulatorFactory = std::function<Result<std::unique_ptr<InputSimulator>>()>;

}  // namespace wrenlow
