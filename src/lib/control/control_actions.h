#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "core/result.h"
#include "lib/control/control_records.h"
#include "lib/control/sleeper.h"
#include "lib/controller_state.h"
#include "platform/foreground_window.h"
#include "platform/input_simulator.h"

namespace wrenlow {

inline constexpr std::size_t MAX_ACTIONS_PER_REQUEST = 64;
inline constexpr std::size_t MAX_REGIONS_PER_REQUEST = 500;
inline constexpr std::size_t MAX_SEQUENCE_STEPS = 20;
inline constexpr std::chrono::milliseconds MAX_STEP_DELAY_MS{2000};
inline constexpr std::chrono::milliseconds DEFAULT_STEP_DELAY_MS{70};
inline constexpr double DEFAULT_SCROLL_AMOUNT = 0.35;

// The platform services a control request drives. The simulator is made afresh for each request
// and destroyed at its end, which releases whatever it still holds.
struct ControlServices {
  ForegroundWindow& foreground;
  const InputSimulatorFactory& create_input;
  Sleeper sleep = sleep_this_thread;
};

// Stores the page's tracking flag; a poisoned lock leaves it unchanged without complaint.
void set_tracking_active(ControllerState& state, bool active);

// Performs the actions one after another on the focused application, after refusing the whole
// request when tracking is off, the request is too large, the program's own window has the focus,
// or no simulator can be made. Runs on the calling thread for as long as its waits take.
[[nodiscard]] Result<ControlActionsResult> execute_control_actions(ControllerState& state,
                                                                   const std::vector<ControlAction>& actions,
                                                                   const std::vector<Region>& regions,
                                                                   const ControlServices& services);

}  // namespace wrenlow
