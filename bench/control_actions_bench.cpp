// Time that execute_control_actions spends beyond its mandated waits (12 ms per chord, 18 + 12 ms
// per click), on a real X server with the X11 backends: the checks, the foreground-window reads,
// the simulator's creation and its X round trips. Run it inside an X session with a window
// manager, for example:
//   tests/support/xsession.sh --wm -- build/bench/control_actions_bench
// Each benchmark reports p50 and p90 per request in microseconds, in two ways: with the waits
// skipped (the sleeper only adds up what it was asked for), and with real sleeps minus what
// was asked for (which adds the scheduler's lateness in waking the thread).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "integration/control/test_window.h"
#include "lib/control/control_actions.h"
#include "platform/linux/x11_desktop.h"

namespace wrenlow {
namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

// The focused window the input goes to, shared by every benchmark.
testing::TestWindow& target_window() {
  static auto window = [] {
    auto w = std::make_unique<testing::TestWindow>(testing::TestWindowOptions{.title = "Benchmark target"});
    w->show_focused();
    return w;
  }();
  return *window;
}

void run_requests(benchmark::State& state, const json& action, bool real_sleeps) {
  target_window();
  auto session = make_x11_session();
  auto foreground = make_x11_foreground_window(session);
  const InputSimulatorFactory factory = make_x11_input_simulator_factory(session);
  ControllerState flag;
  set_tracking_active(flag, true);

  std::chrono::nanoseconds requested{0};
  const Sleeper sleeper = [&](std::chrono::milliseconds wait) {
    requested += wait;
    if (real_sleeps) sleep_this_thread(wait);
  };
  const ControlServices services{*foreground, factory, sleeper};
  const auto actions = decode_control_actions(json::array({action})).value();

  std::vector<double> beyond_waits_us;
  for (auto _ : state) {
    requested = {};
    const auto start = Clock::now();
    auto result = execute_control_actions(flag, actions, {}, services);
    const auto spent = Clock::now() - start;
    if (!result || result->executed != 1) {
      state.SkipWithError(result ? result->errors.front().c_str() : result.error().c_str());
      return;
    }
    // Skipped waits took no time, so everything measured is beyond them.
    const auto beyond = std::chrono::duration<double>(real_sleeps ? spent - requested : spent);
    state.SetIterationTime(beyond.count());
    beyond_waits_us.push_back(beyond.count() * 1e6);
  }
  std::ranges::sort(beyond_waits_us);
  const auto at = [&](double q) { return beyond_waits_us[static_cast<std::size_t>(q * (beyond_waits_us.size() - 1))]; };
  state.counters["p50_us"] = at(0.5);
  state.counters["p90_us"] = at(0.9);
}

const json kChord = {{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"Ctrl", "s"}}}}};
const json kClick = {{"kind", "MOUSE_CLICK_POINT"}, {"config", {{"x", 0.5}, {"y", 0.5}}}};

void chord_without_waits(benchmark::State& state) { run_requests(state, kChord, false); }
void click_without_waits(benchmark::State& state) { run_requests(state, kClick, false); }
void chord_with_real_waits(benchmark::State& state) { run_requests(state, kChord, true); }
void click_with_real_waits(benchmark::State& state) { run_requests(state, kClick, true); }

BENCHMARK(chord_without_waits)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(click_without_waits)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(chord_with_real_waits)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(click_with_real_waits)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wrenlow

BENCHMARK_MAIN();
