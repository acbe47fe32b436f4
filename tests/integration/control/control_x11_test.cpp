// The control commands against a real X server (run under tests/support/xsession.sh): a probe
// client owns the focused window and reports the events that reach it.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/control/test_window.h"
#include "lib/control/control_actions.h"
#include "lib/desktop/active_window_info.h"
#include "platform/linux/x11_desktop.h"

extern char** environ;

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

struct ProbeEvent {
  std::string device;  // "key" or "button"
  std::string action;  // "press" or "release"
  std::string what;    // keysym name or button number
  int root_x = 0, root_y = 0;
  unsigned long time = 0;
};

std::string event_text(const ProbeEvent& e) { return e.device + " " + e.action + " " + e.what; }

// One probe client process, started from `program` and ended by closing its stdin.
class Probe {
 public:
  explicit Probe(const std::string& program, const std::string& title = "Control probe") {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(title.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = from_child[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    std::istringstream ready(read_line(std::chrono::seconds(30)));
    std::string word;
    ready >> word >> window >> inner.left >> inner.top >> inner.width >> inner.height;
    if (word != "ready") throw std::runtime_error("probe did not get ready: " + word);
  }

  ~Probe() {
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Waits until the probe has reported `count` events, or `timeout` has passed. A window manager
  // that holds pointer events under a grab (openbox does on every click on a client) lets them
  // go only once it has run, which on a loaded machine takes a while.
  void wait_for_events(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (events_.size() < count && !ended_) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      take_line(read_line(left));
    }
  }

  // Ends the probe and returns the key and button events it saw, in order.
  std::vector<ProbeEvent> finish() {
    close(stdin_);
    stdin_ = -1;
    while (!ended_) take_line(read_line(std::chrono::seconds(20)));
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return events_;
  }

  unsigned long window = 0;
  WindowRect inner;

 private:
  void take_line(const std::string& line) {
    if (line == "end") {
      ended_ = true;
      return;
    }
    std::istringstream fields(line);
    ProbeEvent e;
    fields >> e.device >> e.action >> e.what;
    if (e.device == "button") fields >> e.root_x >> e.root_y;
    fields >> e.time;
    events_.push_back(e);
  }

  std::string read_line(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error("probe stopped talking");
      char chunk[4096];
      const ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("probe ended early");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
  std::vector<ProbeEvent> events_;
  bool ended_ = false;
};

// The test's own view of the X server, independent of the code under test.
class XObserver {
 public:
  XObserver() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
  }
  ScreenPoint pointer() const {
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(display_.get(), DefaultRootWindow(display_.get()), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
  }
  void warp_pointer(int x, int y) const {
    XWarpPointer(display_.get(), None, DefaultRootWindow(display_.get()), 0, 0, 0, 0, x, y);
    XSync(display_.get(), False);
  }
  bool any_key_down() const {
    char keys[32];
    XQueryKeymap(display_.get(), keys);
    for (char k : keys)
      if (k) return true;
    return false;
  }
  // left, right, top, bottom as the window manager set them; zeros without a window manager.
  std::array<long, 4> frame_extents(unsigned long window) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::array<long, 4> extents{};
    if (XGetWindowProperty(display_.get(), window, XInternAtom(display_.get(), "_NET_FRAME_EXTENTS", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        count == 4)
      for (int i = 0; i < 4; ++i) extents[i] = reinterpret_cast<long*>(data)[i];
    if (data) XFree(data);
    return extents;
  }
  KeyCode keycode_of(KeySym keysym) const {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display_.get(), &min, &max);
    KeySym* map = XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(min), max - min + 1, &per);
    KeyCode found = 0;
    for (int code = min; code <= max && !found; ++code)
      for (int level = 0; level < per; ++level)
        if (map[(code - min) * per + level] == keysym) found = static_cast<KeyCode>(code);
    XFree(map);
    return found;
  }

 private:
  std::unique_ptr<Display, testing::XDisplayCloser> display_;
};

class X11Control : public ::testing::Test {
 protected:
  X11Control() { set_tracking_active(state, true); }

  // Waits until the window manager (or the input focus) reports the probe's window in front.
  void wait_until_foreground(const Probe& probe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto info = foreground->query(); info && info->window_id == probe.window) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the probe window never became the foreground window";
  }

  Result<ControlActionsResult> execute(const json& actions) {
    auto decoded = decode_control_actions(actions);
    EXPECT_TRUE(decoded) << decoded.error();
    return execute_control_actions(state, *decoded, {}, ControlServices{*foreground, factory, sleep_this_thread});
  }

  std::shared_ptr<X11Session> session = make_x11_session();
  std::unique_ptr<ForegroundWindow> foreground = make_x11_foreground_window(session);
  InputSimulatorFactory factory = make_x11_input_simulator_factory(session);
  ControllerState state;
  XObserver observer;
};

const json kChord = {{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"Ctrl", "Shift", "Tab"}}}}};


class WithWindowManager : public X11Control {};
class WithoutWindowManager : public X11Control {};

// The shared scenario: a chord, a sequence, a click and scrolling reach the probe in order.
void expect_actions_arrive(X11Control& fixture, Probe& probe, ForegroundWindow& foreground,
                           const std::function<Result<ControlActionsResult>(const json&)>& execute,
                           const XObserver& observer) {
  const auto window = get_active_window_info(foreground);
  ASSERT_TRUE(window);
  // Wheel events go to the window under the pointer, as the user's do: rest it on the probe.
  const ScreenPoint rest{probe.inner.left + 10, probe.inner.top + 10};
  observer.warp_pointer(rest.x, rest.y);

  const json actions = json::array({
      kChord,
      {{"kind", "KEYBOARD_SEQUENCE"},
       {"config", {{"steps", json::array({{{"keys", {"a"}}, {"delayAfterMs", 0}},
                                          {{"keys", {"?"}}, {"delayAfterMs", 5}},
                                          {{"keys", {"Shift", "?"}}, {"delayAfterMs", 0}}})}}}},
      {{"kind", "MOUSE_CLICK_POINT"}, {"config", {{"x", 0.25}, {"y", 0.75}}}},
      {{"kind", "SCROLL"}, {"config", {{"amount", 0.35}}}},
      {{"kind", "SCROLL"}, {"config", {{"direction", "UP"}, {"amount", 0.1}}}},
      {{"kind", "SCROLL"}, {"config", {{"direction", "RIGHT"}, {"amount", 0.2}}}},
  });
  const auto result = execute(actions);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->executed, 6u);
  EXPECT_TRUE(result->errors.empty()) << result->errors.front();
  EXPECT_FALSE(observer.any_key_down());

  const std::vector<std::string> expected = {
      "key press Control_L", "key press Shift_L", "key press Tab", "key release Tab", "key release Shift_L",
      "key release Control_L", "key press a", "key release a",
      // "?" is on the Shift level of a US layout: Shift comes with it, unless the chord holds it already
      "key press Shift_L", "key press slash", "key release slash", "key release Shift_L",
      "key press Shift_L", "key press slash", "key release slash", "key release Shift_L",
      "button press 1", "button release 1",
      "button press 5", "button release 5", "button press 5", "button release 5",
      "button press 5", "button release 5", "button press 5", "button release 5",
      "button press 4", "button release 4", "button press 7", "button release 7",
      "button press 7", "button release 7"};
  probe.wait_for_events(expected.size());
  EXPECT_EQ(observer.pointer(), rest);  // the click put the pointer back
  const auto events = probe.finish();
  std::vector<std::string> seen;
  for (const auto& e : events) seen.push_back(event_text(e));
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(events.size(), expected.size());

  EXPECT_GE(events[3].time - events[2].time, 12u) << "the chord was not held for 12 ms";
  const auto px = static_cast<int>(std::lround(window->x + 0.25 * window->width));
  const auto py = static_cast<int>(std::lround(window->y + 0.75 * window->height));
  EXPECT_EQ(events[16].root_x, px);
  EXPECT_EQ(events[16].root_y, py);
  EXPECT_EQ(events[17].root_x, px) << "the button went up somewhere else";
  (void)fixture;
}

TEST_F(WithWindowManager, performsChordSequenceClickAndScrollAsRealEvents) {
  Probe probe(PROBE_CLIENT);
  wait_until_foreground(probe);
  expect_actions_arrive(*this, probe, *foreground, [this](const json& a) { return execute(a); }, observer);
}

TEST_F(WithWindowManager, readsTitleFrameAndProcessOfTheFocusedWindow) {
  const std::string long_title = "Deck \xE2\x80\x94 " + std::string(300, 'x');  // the dash is one UTF-16 unit
  Probe probe(PROBE_CLIENT, long_title);
  wait_until_foreground(probe);

  const auto info = get_active_window_info(*foreground);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, long_title.substr(0, 254 + 2));  // 254 units; the dash takes 3 bytes
  EXPECT_EQ(info->process_path, std::filesystem::canonical(PROBE_CLIENT).string());
  EXPECT_EQ(info->app_name, "ControlProbe");

  const auto extents = observer.frame_extents(probe.window);  // left, right, top, bottom
  EXPECT_GT(extents[2], 0) << "openbox should decorate the probe";
  EXPECT_EQ(info->x, probe.inner.left - extents[0]);
  EXPECT_EQ(info->y, probe.inner.top - extents[2]);
  EXPECT_EQ(info->width, probe.inner.width + extents[0] + extents[1]);
  EXPECT_EQ(info->height, probe.inner.height + extents[2] + extents[3]);
  (void)probe.finish();
}

TEST_F(WithWindowManager, refusesWhileTheProgramsOwnExecutableIsFocused) {
  Probe probe(SELF_NAMED_PROBE);
  wait_until_foreground(probe);
  ASSERT_EQ(std::filesystem::path(foreground->query()->executable_path).filename(), "wrenlow-desktop");

  const auto result = execute(json::array({kChord, {{"kind", "MOUSE_CLICK_POINT"}, {"config", nullptr}}}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "Wrenlow is still the focused window. Switch to the flashcard app you want to control, then gestures will "
            "type/click there.");
  EXPECT_TRUE(probe.finish().empty());
}

TEST_F(WithWindowManager, discardedSimulatorReleasesWhatItHolds) {
  Probe probe(PROBE_CLIENT);
  wait_until_foreground(probe);
  {
    auto simulator = factory();
    ASSERT_TRUE(simulator) << simulator.error();
    ASSERT_TRUE((*simulator)->key_down(vk::kControl));
    ASSERT_TRUE((*simulator)->key_down(CharacterKey{U'?'}));
    EXPECT_TRUE(observer.any_key_down());
  }
  EXPECT_FALSE(observer.any_key_down());

  std::vector<std::string> seen;
  for (const auto& e : probe.finish()) seen.push_back(event_text(e));
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 3),
            (std::vector<std::string>{"key press Control_L", "key press Shift_L", "key press slash"}));
  std::vector released(seen.begin() + 3, seen.end());
  std::ranges::sort(released);
  EXPECT_EQ(released, (std::vector<std::string>{"key release Control_L", "key release Shift_L", "key release slash"}));
}

TEST_F(WithWindowManager, typesACharacterTheLayoutLacksThroughABorrowedKeyCode) {
  Probe probe(PROBE_CLIENT);
  wait_until_foreground(probe);
  ASSERT_EQ(observer.keycode_of(XK_eacute), 0) << "the test expects a layout without \u00e9";

  auto own_session = make_x11_session();
  auto own_factory = make_x11_input_simulator_factory(own_session);
  const ControlServices services{*foreground, own_factory, sleep_this_thread};
  const auto chord = decode_control_actions(
      json::array({{{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"\xC3\xA9"}}}}}}));
  for (int request = 0; request < 2; ++request) {
    const auto result = execute_control_actions(state, *chord, {}, services);
    ASSERT_TRUE(result && result->executed == 1) << (result ? result->errors.front() : result.error());
  }
  const KeyCode borrowed = observer.keycode_of(XK_eacute);
  EXPECT_NE(borrowed, 0) << "the key code stays lent between requests";

  // The probe names keys while the mapping still holds, then the session goes and gives it back.
  std::vector<std::string> seen;
  for (const auto& e : probe.finish()) seen.push_back(event_text(e));
  EXPECT_EQ(seen, (std::vector<std::string>{"key press eacute", "key release eacute", "key press eacute",
                                            "key release eacute"}));
  own_factory = nullptr;
  own_session.reset();
  EXPECT_EQ(observer.keycode_of(XK_eacute), 0) << "the borrowed key code was not given back";
}

TEST_F(WithoutWindowManager, usesTheInputFocusAndTheBareWindow) {
  Probe probe(PROBE_CLIENT);
  wait_until_foreground(probe);
  const auto info = get_active_window_info(*foreground);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->x, probe.inner.left);
  EXPECT_EQ(info->y, probe.inner.top);
  EXPECT_EQ(info->width, probe.inner.width);
  EXPECT_EQ(info->height, probe.inner.height);
  expect_actions_arrive(*this, probe, *foreground, [this](const json& a) { return execute(a); }, observer);
}

}  // namespace
}  // namespace wrenlow
