#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "lib/control/sleeper.h"
#include "platform/foreground_window.h"
#include "platform/input_simulator.h"

namespace wrenlow {

inline constexpr std::size_t MAX_CHORD_KEYS = 8;
inline constexpr std::chrono::milliseconds CHORD_HOLD_MS{12};
inline constexpr std::chrono::milliseconds CLICK_SETTLE_MS{18};
inline constexpr std::chrono::milliseconds CLICK_RELEASE_MS{12};
// A foreground window narrower or lower than this is no click target; the display is used instead.
inline constexpr std::int32_t kMinClickTargetPixels = 3;

// The text items of a JSON list, in order; items of other types are skipped, empty texts kept.
// Anything but a list gives no items.
[[nodiscard]] std::vector<std::string> collect_json_strings(const nlohmann::ordered_json& list);

// Presses the keys in order, holds them 12 ms and releases them in reverse order. A failing press
// or release ends the chord at once; keys still down stay down until `input` is destroyed.
[[nodiscard]] Status press_key_chord(InputSimulator& input, const Sleeper& sleep,
                                     const std::vector<std::string>& names);

// Left click at (x, y), fractions of the foreground window's frame (clamped to 0..1), or of the
// primary display when there is no usable foreground window. The pointer goes back to where it
// was once the click is done.
[[nodiscard]] Status click_at_normalized_point(InputSimulator& input, ForegroundWindow& foreground,
                                               const Sleeper& sleep, double x, double y);

// Nearest integer, halves away from zero, limited to the signed 32-bit range (NaN gives 0).
[[nodiscard]] std::int32_t round_to_int32(double value);

}  // namespace wrenlow
