#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"

namespace wrenlow {

// The foreground window's frame in screen pixels (the units of InputSimulator's pointer moves).
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct ForegroundWindowInfo {
  std::uint64_t window_id = 0;  // not used by the program; handy in logs and tests
  std::uint32_t process_id = 0;
  std::string title;            // UTF-8, at most 254 UTF-16 units
  std::string executable_path;  // the OS's bytes, not necessarily valid UTF-8
  std::string app_name;         // UTF-8, empty when the name is not valid text
  WindowRect rect;
};

// Which window has the keyboard focus, read afresh on every call (nothing is cached). Fails when
// there is no foreground window or when its rectangle or its executable path cannot be read.
// Not thread-safe: the commands call it on the UI thread.
class ForegroundWindow {
 public:
  virtual ~ForegroundWindow() = default;
  [[nodiscard]] virtual Result<ForegroundWindowInfo> query() = 0;
};

}  // namespace wrenlow
