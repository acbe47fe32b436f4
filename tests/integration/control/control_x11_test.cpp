// The control commands against a real X server (run under tests/support/xsession.sh): a probe
// client owns the focused window and reports the events that reach it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakes/fake_foreground_window.h"
#include "integration/control/probe_process.h"
#include "lib/control/control_actions.h"
#include "lib/desktop/active_window_info.h"
#include "platform/linux/x11_desktop.h"

// X headers last: test_window.h drops Xlib's Status macro, which the others use.
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <xkbcommon/xkbcommon.h>

#include "integration/control/test_window.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;
using testing::event_text;
using testing::Probe;
using testing::ProbeEvent;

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
  // Presses and releases a key through XTest, as the user at the keyboard would.
  void tap(KeySym keysym) const {
    const KeyCode keycode = keycode_of(keysym);
    XTestFakeKeyEvent(display_.get(), keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_.get(), keycode, False, CurrentTime);
    XSync(display_.get(), False);
  }
  Display* display() const { return display_.get(); }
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
       {"config",
        {{"steps", json::array({{{"keys", {"a"}}, {"delayAfterMs", 0}},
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
      // "?" is on the Shift level of a US layout: Shift goes down and up around its press, unless
      // the chord holds it already
      "key press Shift_L", "key press slash", "key release Shift_L", "key release slash", "key press Shift_L",
      "key press slash", "key release slash", "key release Shift_L", "button press 1", "button release 1",
      "button press 5", "button release 5", "button press 5", "button release 5", "button press 5", "button release 5",
      "button press 5", "button release 5", "button press 4", "button release 4", "button press 7", "button release 7",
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
  expect_actions_arrive(
      *this, probe, *foreground, [this](const json& a) { return execute(a); }, observer);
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
  EXPECT_EQ(
      std::vector(seen.begin(), seen.begin() + 4),
      (std::vector<std::string>{"key press Control_L", "key press Shift_L", "key press slash", "key release Shift_L"}));
  std::vector released(seen.begin() + 4, seen.end());
  std::ranges::sort(released);
  EXPECT_EQ(released, (std::vector<std::string>{"key release Control_L", "key release slash"}));
}

TEST_F(WithWindowManager, typesACharacterTheLayoutLacksThroughABorrowedKeyCode) {
  Probe probe(PROBE_CLIENT);
  wait_until_foreground(probe);
  ASSERT_EQ(observer.keycode_of(XK_eacute), 0) << "the test expects a layout without \u00e9";

  auto own_session = make_x11_session();
  auto own_factory = make_x11_input_simulator_factory(own_session);
  const ControlServices services{*foreground, own_factory, sleep_this_thread};
  const auto chord =
      decode_control_actions(json::array({{{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", {"\xC3\xA9"}}}}}}));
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
  expect_actions_arrive(
      *this, probe, *foreground, [this](const json& a) { return execute(a); }, observer);
}

// A window that does not name its process, or names one that is not there (a sandboxed program
// gives its PID inside the sandbox): the process comes from the X server.
TEST_F(WithWindowManager, findsTheProcessOfAWindowWithoutAUsablePid) {
  const std::vector<std::string> cases[] = {{"--no-pid"}, {"--pid=4194999"}};  // above any pid_max
  for (const auto& options : cases) {
    Probe probe(PROBE_CLIENT, "Sandboxed", options);
    wait_until_foreground(probe);
    const auto info = get_active_window_info(*foreground);
    ASSERT_TRUE(info) << options.front();
    EXPECT_EQ(info->process_path, std::filesystem::canonical(PROBE_CLIENT).string()) << options.front();
    EXPECT_EQ(info->app_name, "ControlProbe") << options.front();
    EXPECT_EQ(info->title, "Sandboxed");
    (void)probe.finish();
  }
}

// A window may name any process in _NET_WM_PID, a live one or the program itself: the process is
// the one the X server knows as the window's client, and a foreign client is never taken for the
// program's own window.
TEST_F(WithWindowManager, takesTheProcessTheServerKnowsOverTheOneTheWindowNames) {
  Probe program(SELF_NAMED_PROBE, "Wrenlow stand-in");
  wait_until_foreground(program);
  struct Case {
    const char* name;
    pid_t named;
  };
  for (const Case& c : {Case{"another live process", getpid()}, Case{"the program", program.pid()}}) {
    SCOPED_TRACE(c.name);
    Probe probe(PROBE_CLIENT, "Lying", {"--pid=" + std::to_string(c.named)});
    wait_until_foreground(probe);
    const auto info = foreground->query();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->process_id, static_cast<std::uint32_t>(probe.pid()));
    EXPECT_EQ(info->executable_path, std::filesystem::canonical(PROBE_CLIENT).string());
    const auto result = execute(json::array({kChord}));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->executed, 1u);
    EXPECT_TRUE(probe.wait_for([](const ProbeEvent& e) { return event_text(e) == "key release Tab"; }));
    (void)probe.finish();
  }
  (void)program.finish();
}

// With the focus on the pointer root (or on the root window), keys go to the top-level window
// under the pointer, so that is the foreground window; over the bare root there is none.
TEST_F(WithoutWindowManager, takesTheWindowUnderThePointerWhenTheFocusFollowsIt) {
  Probe probe(PROBE_CLIENT, "Under the pointer");
  wait_until_foreground(probe);
  Display* display = observer.display();
  for (const Window focus : {static_cast<Window>(PointerRoot), DefaultRootWindow(display)}) {
    SCOPED_TRACE(focus == PointerRoot ? "pointer root" : "root window");
    XSetInputFocus(display, focus, RevertToPointerRoot, CurrentTime);
    observer.warp_pointer(probe.inner.left + probe.inner.width / 2, probe.inner.top + probe.inner.height / 2);
    auto info = foreground->query();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->window_id, probe.window);
    EXPECT_EQ(info->executable_path, std::filesystem::canonical(PROBE_CLIENT).string());
    EXPECT_EQ(info->title, "Under the pointer");

    observer.warp_pointer(probe.inner.left + probe.inner.width + 200, probe.inner.top + probe.inner.height + 200);
    EXPECT_FALSE(foreground->query()) << "nothing but the root window is under the pointer";
  }
  (void)probe.finish();
}

// A window whose client has gone (kept by the server, RetainPermanent) has no process to read.
TEST_F(WithoutWindowManager, answersNullWhereNoExecutableCanBeFound) {
  unsigned long window = 0;
  {
    Probe probe(PROBE_CLIENT, "Left behind", {"--no-pid", "--retain"});
    wait_until_foreground(probe);
    window = probe.window;
    (void)probe.finish();
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(observer.display(), &focus, &revert);
  EXPECT_EQ(focus, window) << "the window keeps the focus after its client ended";
  EXPECT_FALSE(get_active_window_info(*foreground));
  XKillClient(observer.display(), window);
  XSync(observer.display(), False);
}

// RandR monitors of the test's own, removed when it ends.
class Monitors {
 public:
  explicit Monitors(Display* display) : display_(display) {}
  ~Monitors() {
    for (Atom name : names_) XRRDeleteMonitor(display_, DefaultRootWindow(display_), name);
    XSync(display_, False);
  }
  void set(const char* name, WindowRect area, bool primary) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, 0);
    monitor->name = XInternAtom(display_, name, False);
    // The server refuses a second monitor of one name: moving one is taking it away first.
    if (std::ranges::find(names_, monitor->name) != names_.end())
      XRRDeleteMonitor(display_, DefaultRootWindow(display_), monitor->name);
    monitor->primary = primary ? True : False;
    monitor->x = area.left;
    monitor->y = area.top;
    monitor->width = area.width;
    monitor->height = area.height;
    monitor->mwidth = area.width / 4;
    monitor->mheight = area.height / 4;
    XRRSetMonitor(display_, DefaultRootWindow(display_), monitor);
    XSync(display_, False);
    if (std::ranges::find(names_, monitor->name) == names_.end()) names_.push_back(monitor->name);
    XRRFreeMonitors(monitor);
  }

 private:
  Display* display_;
  std::vector<Atom> names_;
};

// Without a foreground window a click goes to the middle of the primary monitor as it is at the
// time of the click, not to the X screen as it was when the connection opened.
TEST_F(WithoutWindowManager, clickWithoutAForegroundWindowUsesThePrimaryMonitorOfTheMoment) {
  Probe probe(PROBE_CLIENT);  // at (200, 150), 640 x 480: the screen's middle (960, 540) misses it
  testing::FakeForegroundWindow none;
  const ControlServices services{none, factory, sleep_this_thread};
  const auto click =
      decode_control_actions(json::array({{{"kind", "MOUSE_CLICK_POINT"}, {"config", {{"x", 0.5}, {"y", 0.5}}}}}));
  ASSERT_TRUE(click);
  ASSERT_TRUE(execute_control_actions(state, *click, {}, services));  // the session is open now

  Monitors monitors(observer.display());
  monitors.set("WRENLOW-TEST-LEFT", {0, 0, 960, 1080}, false);
  monitors.set("WRENLOW-TEST-MAIN", {300, 200, 400, 300}, true);
  auto result = execute_control_actions(state, *click, {}, services);
  ASSERT_TRUE(result && result->executed == 1) << (result ? result->errors.front() : result.error());
  monitors.set("WRENLOW-TEST-MAIN", {100, 100, 600, 400}, true);  // moved and resized
  result = execute_control_actions(state, *click, {}, services);
  ASSERT_TRUE(result && result->executed == 1) << (result ? result->errors.front() : result.error());

  std::vector<std::pair<int, int>> presses;
  for (const auto& e : probe.finish())
    if (e.device == "button" && e.action == "press") presses.emplace_back(e.root_x, e.root_y);
  EXPECT_EQ(presses, (std::vector<std::pair<int, int>>{{500, 350}, {400, 300}}));
}

// What a key of a row must give the focused application.
struct Target {
  enum class Gives { keysym, character, key_without_shift } gives;
  KeySym keysym = NoSymbol;  // keysym: this keysym; key_without_shift: the key that carries it
  char32_t character = 0;    // character: a keysym for this character
  unsigned held = 0;         // modifiers the chord holds, which the press must show
};
Target gives_keysym(KeySym keysym) { return {Target::Gives::keysym, keysym}; }
Target gives_character(char32_t character, unsigned held = 0) {
  return {Target::Gives::character, NoSymbol, character, held};
}
Target the_key_of(KeySym keysym, unsigned held = 0) { return {Target::Gives::key_without_shift, keysym, 0, held}; }

struct KeyRow {
  std::vector<std::string> names;
  std::vector<Target> targets;  // one for each key the row names, in order
};

std::vector<KeyRow> key_table() {
  std::vector<KeyRow> rows = {
      {{"Backspace"}, {gives_keysym(XK_BackSpace)}}, {{"Tab"}, {gives_keysym(XK_Tab)}},
      {{"Enter"}, {gives_keysym(XK_Return)}},        {{"Return"}, {gives_keysym(XK_Return)}},
      {{"Escape"}, {gives_keysym(XK_Escape)}},       {{"Space"}, {gives_keysym(XK_space)}},
      {{"PageUp"}, {gives_keysym(XK_Prior)}},        {{"PageDown"}, {gives_keysym(XK_Next)}},
      {{"Home"}, {gives_keysym(XK_Home)}},           {{"End"}, {gives_keysym(XK_End)}},
      {{"ArrowLeft"}, {gives_keysym(XK_Left)}},      {{"ArrowUp"}, {gives_keysym(XK_Up)}},
      {{"ArrowRight"}, {gives_keysym(XK_Right)}},    {{"ArrowDown"}, {gives_keysym(XK_Down)}},
      {{"Delete"}, {gives_keysym(XK_Delete)}},       {{"Meta"}, {gives_keysym(XK_Super_L)}},
      {{"Cmd"}, {gives_keysym(XK_Super_L)}},         {{"Command"}, {gives_keysym(XK_Super_L)}},
      {{"Windows"}, {gives_keysym(XK_Super_L)}},     {{"Shift"}, {gives_keysym(XK_Shift_L)}},
      {{"Ctrl"}, {gives_keysym(XK_Control_L)}},      {{"Control"}, {gives_keysym(XK_Control_L)}},
      {{"Alt"}, {gives_keysym(XK_Alt_L)}},
  };
  for (int n = 1; n <= 12; ++n) rows.push_back({{"F" + std::to_string(n)}, {gives_keysym(XK_F1 + n - 1)}});
  // A digit is its key, with no Shift added, on layouts that put the digits on the Shift level too.
  for (char digit = '0'; digit <= '9'; ++digit)
    rows.push_back({{std::string(1, digit)}, {the_key_of(XK_0 + (digit - '0'))}});
  rows.push_back({{"Ctrl", "1"}, {gives_keysym(XK_Control_L), the_key_of(XK_1, ControlMask)}});
  rows.push_back({{"Ctrl", "0"}, {gives_keysym(XK_Control_L), the_key_of(XK_0, ControlMask)}});
  for (const char* letter : {"a", "A", "q", "w", "z", "m"})
    rows.push_back({{letter}, {gives_character(static_cast<char32_t>(std::tolower(letter[0])))}});
  for (char c : std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"))
    rows.push_back({{std::string(1, c)}, {gives_character(static_cast<char32_t>(c))}});
  rows.push_back({{"\xC3\xA9"}, {gives_character(U'\u00e9')}});      // é
  rows.push_back({{"\xC3\xB9"}, {gives_character(U'\u00f9')}});      // ù
  rows.push_back({{"\xE2\x82\xAC"}, {gives_character(U'\u20ac')}});  // €
  // The modifiers a character's level needs apply to it alone; those the chord holds stay.
  rows.push_back({{"?", "a"}, {gives_character(U'?'), gives_character(U'a')}});
  rows.push_back({{"@", "a"}, {gives_character(U'@'), gives_character(U'a')}});
  rows.push_back({{"Ctrl", "?"}, {gives_keysym(XK_Control_L), gives_character(U'?', ControlMask)}});
  rows.push_back({{"Shift", "?"}, {gives_keysym(XK_Shift_L), gives_character(U'?', ShiftMask)}});
  return rows;
}

bool is_level_modifier(const ProbeEvent& e) { return e.what == "Shift_L" || e.what == "ISO_Level3_Shift"; }

// A Shift or AltGr that the simulator sent around one key, rather than a key the row named: its
// release comes after the press of that key and before the release of any key but another such.
bool sent_around_a_key(const std::vector<ProbeEvent>& events, std::size_t at) {
  if (!is_level_modifier(events[at])) return false;
  bool key_pressed = false;
  for (std::size_t i = at + 1; i < events.size(); ++i) {
    const ProbeEvent& e = events[i];
    if (e.keycode == events[at].keycode) return key_pressed && e.action == "release";
    if (is_level_modifier(e)) continue;
    if (e.action == "release") return false;
    key_pressed = true;
  }
  return false;
}

std::string describe(const std::vector<ProbeEvent>& events) {
  std::ostringstream text;
  for (const auto& e : events)
    text << "\n  " << e.action << " " << e.what << " (key code " << e.keycode << ", state 0x" << std::hex << e.state
         << std::dec << ", gives " << e.typed << ")";
  return text.str();
}

class KeysUnderLayout : public X11Control, public ::testing::WithParamInterface<const char*> {};

// Every named key of the key table, digits, letters and punctuation reach the focused
// application as the key they name, under the layout the user has set.
TEST_P(KeysUnderLayout, everyKeyOfTheTableReachesTheFocusedApplicationAsTheNamedKey) {
  const std::string command = std::string("setxkbmap ") + GetParam();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Probe probe(PROBE_CLIENT);
  wait_until_foreground(probe);

  std::size_t from = 0;
  for (const KeyRow& row : key_table()) {
    std::string label;
    for (const auto& name : row.names) label += (label.empty() ? "" : " + ") + name;
    SCOPED_TRACE(label);
    const json action = {{"kind", "KEYBOARD_CHORD"}, {"config", {{"keys", row.names}}}};
    const auto result = execute(json::array({action}));
    ASSERT_TRUE(result && result->executed == 1) << (result ? result->errors.front() : result.error());
    EXPECT_FALSE(observer.any_key_down());
    // A key of the test's own ends the row's events.
    observer.tap(XK_Pause);
    const auto marker =
        probe.wait_for([](const ProbeEvent& e) { return e.what == "Pause" && e.action == "release"; }, from);
    ASSERT_TRUE(marker) << "the row's keys never arrived";
    const std::vector<ProbeEvent> events(probe.events().begin() + static_cast<long>(from),
                                         probe.events().begin() + static_cast<long>(*marker) - 1);
    from = *marker + 1;

    std::vector<ProbeEvent> named;
    std::map<unsigned, int> down;
    for (std::size_t i = 0; i < events.size(); ++i) {
      down[events[i].keycode] += events[i].action == "press" ? 1 : -1;
      if (events[i].action == "press" && !sent_around_a_key(events, i)) named.push_back(events[i]);
    }
    for (const auto& [keycode, presses] : down) EXPECT_EQ(presses, 0) << "key code " << keycode << describe(events);
    ASSERT_EQ(named.size(), row.targets.size()) << describe(events);
    for (std::size_t i = 0; i < named.size(); ++i) {
      const Target& target = row.targets[i];
      const ProbeEvent& press = named[i];
      const KeySym typed = XStringToKeysym(press.typed.c_str());
      EXPECT_EQ(press.state & target.held, target.held) << describe(events);
      switch (target.gives) {
        case Target::Gives::keysym:
          EXPECT_EQ(typed, target.keysym) << describe(events);
          break;
        case Target::Gives::character:
          EXPECT_EQ(xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(typed)), static_cast<std::uint32_t>(target.character))
              << describe(events);
          break;
        case Target::Gives::key_without_shift:
          EXPECT_EQ(press.keycode, observer.keycode_of(target.keysym)) << describe(events);
          EXPECT_EQ(press.state & ShiftMask, 0u) << "Shift was added" << describe(events);
          break;
      }
    }
  }
  (void)probe.finish();
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeysUnderLayout, ::testing::Values("us", "fr"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace wrenlow
