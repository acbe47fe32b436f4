#include "lib/control/control_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/text/utf8.h"
#include "lib/control/input_synthesis.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kSelfFocused =
    "Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will "
    "type/click there.";
constexpr std::string_view kSequenceStepCount = "Keyboard sequences must contain 1 to 20 steps.";
constexpr std::string_view kDirectActionRefused =
    "Direct website/app actions are not executed by the generic desktop layer; use a native keyboard/mouse "
    "mapping for this profile.";

// A failed action: counted as skipped, or (for a keyboard sequence) the end of the whole request.
struct ActionFailure {
  std::string text;
  bool ends_request = false;
};
using ActionOutcome = std::expected<void, ActionFailure>;

std::unexpected<ActionFailure> skipped(std::string text) {
  return std::unexpected(ActionFailure{std::move(text), false});
}
std::unexpected<ActionFailure> ends_request(std::string text) {
  return std::unexpected(ActionFailure{std::move(text), true});
}
ActionOutcome skipped_unless_ok(Status status) {
  if (!status) return skipped(std::move(status.error()));
  return {};
}

// The value under `key` when `config` is an object that has it; the kind's default applies otherwise.
const json* config_value(const json& config, std::string_view key) {
  if (!config.is_object()) return nullptr;
  const auto found = config.find(key);
  return found == config.end() ? nullptr : &*found;
}

double number_or(const json& config, std::string_view key, double fallback) {
  const json* value = config_value(config, key);
  return value && value->is_number() ? value->get<double>() : fallback;
}

std::string text_or(const json& config, std::string_view key, std::string_view fallback) {
  const json* value = config_value(config, key);
  return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

std::vector<std::string> key_names_of(const json& config) {
  const json* keys = config_value(config, "keys");
  return keys ? collect_json_strings(*keys) : std::vector<std::string>{};
}

// Only a non-negative JSON integer counts; fractions, negatives and other types take the default.
std::chrono::milliseconds step_delay(const json& step) {
  const json* value = config_value(step, "delayAfterMs");
  if (!value || !value->is_number_integer()) return DEFAULT_STEP_DELAY_MS;
  const auto cap = static_cast<std::uint64_t>(MAX_STEP_DELAY_MS.count());
  if (value->is_number_unsigned()) return std::chrono::milliseconds(std::min(value->get<std::uint64_t>(), cap));
  const auto signed_value = value->get<std::int64_t>();
  if (signed_value < 0) return DEFAULT_STEP_DELAY_MS;
  return std::chrono::milliseconds(std::min(static_cast<std::uint64_t>(signed_value), cap));
}

// clamp(amount, 0.05, 1) x 10 notches, rounded half away from zero: 1 to 10.
std::int32_t scroll_steps(double amount) {
  const double notches = std::round(std::clamp(amount, 0.05, 1.0) * 10.0);
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(notches));
}

bool own_window_is_focused(ForegroundWindow& foreground) {
  auto window = foreground.query();
  if (!window) return false;  // nothing readable to compare: let the actions run
  return ascii_lowercase(window->app_name).find("wrenlow") != std::string::npos ||
         ascii_lowercase(to_valid_utf8(window->executable_path)).find("wrenlow-desktop") != std::string::npos;
}

class ActionRunner {
 public:
  ActionRunner(InputSimulator& input, const std::vector<Region>& regions, const ControlServices& services)
      : input_(input), regions_(regions), services_(services) {}

  ActionOutcome run(const ControlAction& action) {
    const std::string& kind = action.kind;
    const json& config = action.config;
    if (kind == "SCROLL") return scroll(config);
    if (kind == "DIRECT_ACTION") return skipped(std::string(kDirectActionRefused));
    if (kind == "KEYBOARD_CHORD") return chord(config);
    if (kind == "KEYBOARD_SEQUENCE") return sequence(config);
    if (kind == "MOUSE_CLICK_POINT") return click(number_or(config, "x", 0.5), number_or(config, "y", 0.5));
    if (kind == "MOUSE_CLICK_REGION") return click_region(text_or(config, "regionId", ""));
    return skipped(kind + " is not a desktop action.");
  }

 private:
  ActionOutcome scroll(const json& config) {
    const std::int32_t steps = scroll_steps(number_or(config, "amount", DEFAULT_SCROLL_AMOUNT));
    const std::string direction = text_or(config, "direction", "DOWN");
    if (direction == "UP") return skipped_unless_ok(input_.scroll(-steps, ScrollAxis::Vertical));
    if (direction == "LEFT") return skipped_unless_ok(input_.scroll(-steps, ScrollAxis::Horizontal));
    if (direction == "RIGHT") return skipped_unless_ok(input_.scroll(steps, ScrollAxis::Horizontal));
    return skipped_unless_ok(input_.scroll(steps, ScrollAxis::Vertical));
  }

  ActionOutcome chord(const json& config) {
    const auto names = key_names_of(config);
    if (names.empty()) return skipped("Keyboard shortcut has no keys.");
    return skipped_unless_ok(press_key_chord(input_, services_.sleep, names));
  }

  ActionOutcome sequence(const json& config) {
    const json* steps = config_value(config, "steps");
    if (!steps || !steps->is_array() || steps->empty() || steps->size() > MAX_SEQUENCE_STEPS)
      return ends_request(std::string(kSequenceStepCount));
    for (const json& step : *steps) {
      if (auto chord = press_key_chord(input_, services_.sleep, key_names_of(step)); !chord)
        return ends_request(std::move(chord.error()));
      services_.sleep(step_delay(step));
    }
    return {};
  }

  ActionOutcome click(double x, double y) {
    return skipped_unless_ok(click_at_normalized_point(input_, services_.foreground, services_.sleep, x, y));
  }

  ActionOutcome click_region(const std::string& region_id) {
    const auto region = std::ranges::find(regions_, region_id, &Region::id);
    if (region == regions_.end()) return skipped("Mapped screen box not found: " + region_id);
    return click(region->x + region->width * 0.5, region->y + region->height * 0.5);
  }

  InputSimulator& input_;
  const std::vector<Region>& regions_;
  const ControlServices& services_;
};

}  // namespace

void set_tracking_active(ControllerState& state, bool active) {
  (void)state.tracking_active->with([active](bool& flag) { flag = active; });
}

Result<ControlActionsResult> execute_control_actions(ControllerState& state, const std::vector<ControlAction>& actions,
                                                     const std::vector<Region>& regions,
                                                     const ControlServices& services) {
  bool active = false;
  if (!state.tracking_active->with([&active](bool& flag) { active = flag; }))
    return fail("Wrenlow tracking state is unavailable.");
  if (!active) return fail("Wrenlow tracking is not active.");
  if (actions.size() > MAX_ACTIONS_PER_REQUEST) return fail("Too many control actions in one request.");
  if (regions.size() > MAX_REGIONS_PER_REQUEST) return fail("Too many screen regions in one request.");
  if (own_window_is_focused(services.foreground)) return fail(std::string(kSelfFocused));

  auto input = services.create_input();
  if (!input) return fail("Input controller unavailable: " + input.error());

  // The simulator outlives every return below, so keys a failed chord left down are released
  // when it goes out of scope, whichever way the request ends.
  ActionRunner runner(**input, regions, services);
  ControlActionsResult result;
  for (const ControlAction& action : actions) {
    auto outcome = runner.run(action);
    if (outcome) {
      ++result.executed;
      continue;
    }
    if (outcome.error().ends_request) return fail(std::move(outcome.error().text));
    ++result.skipped;
    result.errors.push_back(std::move(outcome.error().text));
  }
  return result;
}

}  // namespace wrenlow
