#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/accelerator.h"
#include "platform/linux/x11_global_shortcuts.h"

// Xlib last: it defines Status as a macro.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include "integration/control/probe_process.h"

namespace wrenlow {

void PrintTo(ShortcutState state, std::ostream* out) {
  *out << (state == ShortcutState::pressed ? "Pressed" : "Released");
}

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Runs the default main context (where the shortcuts' connection is watched) for `duration`,
// or until `done` holds.
template <class Done>
void run_loop(milliseconds duration, Done done) {
  const auto end = steady_clock::now() + duration;
  while (steady_clock::now() < end && !done()) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}
void run_loop_for(milliseconds duration) {
  run_loop(duration, [] { return false; });
}

// A second client that types through XTest, as a user at the keyboard would.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  [[nodiscard]] bool ok() const { return display_ != nullptr; }

  void down(KeySym keysym) { send(keysym, True); }
  void up(KeySym keysym) { send(keysym, False); }
  void chord(std::vector<KeySym> keys) {
    for (KeySym key : keys) down(key);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) up(*key);
  }
  Display* display() { return display_.get(); }

 private:
  void send(KeySym keysym, Bool press) {
    XTestFakeKeyEvent(display_.get(), XKeysymToKeycode(display_.get(), keysym), press, CurrentTime);
    XSync(display_.get(), False);
  }
  DisplayHandle display_;
};

class X11Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyboard_.ok()) << "no X display";
    shortcuts_ = make_x11_global_shortcuts();
  }

  GlobalShortcuts::Handler recorder() {
    return [this](ShortcutState state) { states_.push_back(state); };
  }
  static Accelerator accelerator(std::string_view text) { return *parse_accelerator(text); }

  // Waits (generously: the machine may be busy) until `count` states arrived, then a little
  // longer so that a surplus one would show.
  void wait_for_states(std::size_t count) {
    run_loop(milliseconds(10000), [&] { return states_.size() >= count; });
    run_loop_for(milliseconds(100));
  }

  Keyboard keyboard_;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
  std::vector<ShortcutState> states_;
};

TEST_F(X11Shortcuts, aPressAndReleaseOfTheCombinationReachTheHandlerOnceEach) {
  ASSERT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder()));

  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_f});
  wait_for_states(2);

  EXPECT_EQ(states_, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released}));
}

TEST_F(X11Shortcuts, twoPressesTypedBackToBackAreTwoPresses) {
  ASSERT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder()));

  // A program can type faster than a key repeats: both presses may carry one time stamp.
  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_f});
  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_f});
  wait_for_states(4);

  EXPECT_EQ(states_, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released,
                                                 ShortcutState::pressed, ShortcutState::released}));
}

TEST_F(X11Shortcuts, otherCombinationsOfTheSameKeyAreNotTheShortcut) {
  ASSERT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder()));

  keyboard_.chord({XK_Control_L, XK_f});
  keyboard_.chord({XK_Shift_L, XK_f});
  keyboard_.chord({XK_f});
  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_Alt_L, XK_f});
  // The server keeps the order of events: once the real shortcut has come, the others would have.
  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_f});
  wait_for_states(2);

  EXPECT_EQ(states_, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released}));
}

TEST_F(X11Shortcuts, worksWithNumLockAndCapsLockOn) {
  ASSERT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+M"), recorder()));

  keyboard_.chord({XK_Num_Lock});
  keyboard_.chord({XK_Caps_Lock});
  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_m});
  keyboard_.chord({XK_Num_Lock});
  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_m});
  keyboard_.chord({XK_Caps_Lock});
  wait_for_states(4);

  EXPECT_EQ(states_, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released,
                                                 ShortcutState::pressed, ShortcutState::released}));
}

TEST_F(X11Shortcuts, aHeldKeyGivesOnePressAndOneReleaseDespiteAutoRepeat) {
  XAutoRepeatOn(keyboard_.display());
  XkbSetAutoRepeatRate(keyboard_.display(), XkbUseCoreKbd, 100, 20);  // repeats after 100 ms, every 20 ms
  XSync(keyboard_.display(), False);
  ASSERT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder()));

  keyboard_.down(XK_Control_L);
  keyboard_.down(XK_Shift_L);
  keyboard_.down(XK_f);
  run_loop_for(milliseconds(600));  // some 25 repeats
  keyboard_.up(XK_f);
  keyboard_.up(XK_Shift_L);
  keyboard_.up(XK_Control_L);
  run_loop(milliseconds(10000), [&] { return !states_.empty() && states_.back() == ShortcutState::released; });
  run_loop_for(milliseconds(100));

  EXPECT_EQ(states_, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released}));
}

// The press takes the keyboard from the focused application until the key goes up; the
// application must still see every modifier it saw go down go up again, whichever key the user
// lets go first and however soon (a program types the whole chord before this one has read the
// press), and the shortcut's key must not reach it.
TEST_F(X11Shortcuts, theFocusedApplicationSeesItsModifiersGoUpAgain) {
  ASSERT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder()));
  testing::Probe probe(PROBE_CLIENT);
  struct Order {
    const char* what;
    std::vector<KeySym> releases;
    bool at_once;  // let go without waiting for the shortcut to act
  };
  const Order orders[] = {{"modifiers first", {XK_Shift_L, XK_Control_L, XK_f}, false},
                          {"key first", {XK_f, XK_Shift_L, XK_Control_L}, false},
                          {"between", {XK_Control_L, XK_f, XK_Shift_L}, false},
                          {"modifiers first, at once", {XK_Shift_L, XK_Control_L, XK_f}, true},
                          {"key first, at once", {XK_f, XK_Shift_L, XK_Control_L}, true},
                          {"between, at once", {XK_Control_L, XK_f, XK_Shift_L}, true}};
  std::size_t from = 0;
  for (const Order& order : orders) {
    states_.clear();
    keyboard_.down(XK_Control_L);
    keyboard_.down(XK_Shift_L);
    keyboard_.down(XK_f);
    // A person lets go after the shortcut has acted.
    if (!order.at_once) run_loop(milliseconds(10000), [&] { return !states_.empty(); });
    for (KeySym key : order.releases) keyboard_.up(key);
    run_loop(milliseconds(10000), [&] { return states_.size() >= 2; });
    EXPECT_EQ(states_, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released})) << order.what;

    keyboard_.chord({XK_Pause});  // ends what the probe saw of this order
    const auto marker =
        probe.wait_for([](const testing::ProbeEvent& e) { return e.what == "Pause" && e.action == "release"; }, from);
    ASSERT_TRUE(marker) << order.what;
    std::map<std::string, int> down;
    for (std::size_t i = from; i + 1 < *marker; ++i) {
      const auto& e = probe.events()[i];
      EXPECT_FALSE(e.what == "f" && e.action == "press")
          << "the shortcut's key reached the application: " << order.what;
      if (e.what != "f") down[e.what] += e.action == "press" ? 1 : -1;
    }
    EXPECT_EQ(down, (std::map<std::string, int>{{"Control_L", 0}, {"Shift_L", 0}})) << order.what;
    from = *marker + 1;
  }
  (void)probe.finish();
}

TEST_F(X11Shortcuts, aReleasedShortcutIsNoLongerDelivered) {
  const Accelerator f = accelerator("CommandOrControl+Shift+F");
  ASSERT_TRUE(shortcuts_->grab(f, recorder()));
  shortcuts_->release(f);
  std::vector<ShortcutState> sentinel;
  ASSERT_TRUE(shortcuts_->grab(accelerator("Alt+F9"), [&](ShortcutState state) { sentinel.push_back(state); }));

  keyboard_.chord({XK_Control_L, XK_Shift_L, XK_f});
  keyboard_.chord({XK_Alt_L, XK_F9});
  run_loop(milliseconds(10000), [&] { return sentinel.size() >= 2; });

  EXPECT_EQ(sentinel.size(), 2u);
  EXPECT_TRUE(states_.empty());
  // And it can be taken again.
  EXPECT_TRUE(shortcuts_->grab(f, recorder()));
}

TEST_F(X11Shortcuts, aCombinationAnotherProgramHoldsFailsWithAClearText) {
  Display* other = keyboard_.display();
  const KeyCode f = XKeysymToKeycode(other, XK_f);
  XGrabKey(other, f, ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto taken = shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder());

  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "The shortcut Control+Shift+F is already taken by another application.");
  // Nothing of it stayed grabbed: once the other program lets go, it can be taken.
  XUngrabKey(other, f, ControlMask | ShiftMask, DefaultRootWindow(other));
  XSync(other, False);
  EXPECT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+F"), recorder()));
  // Another shortcut is unaffected by the failure.
  EXPECT_TRUE(shortcuts_->grab(accelerator("CommandOrControl+Shift+M"), recorder()));
}

TEST_F(X11Shortcuts, holdingTheSameShortcutTwiceIsRefused) {
  ASSERT_TRUE(shortcuts_->grab(accelerator("Alt+F9"), recorder()));
  auto again = shortcuts_->grab(accelerator("Alt+F9"), recorder());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "The shortcut Alt+F9 is already registered.");
}

TEST(X11ShortcutsWithoutDisplay, sayWhyNothingCanBeGrabbed) {
  auto shortcuts = make_x11_global_shortcuts(":987654");
  auto grabbed = shortcuts->grab(*parse_accelerator("CommandOrControl+Shift+F"), [](ShortcutState) {});
  ASSERT_FALSE(grabbed);
  EXPECT_EQ(grabbed.error(), "The shortcut Control+Shift+F cannot be registered: cannot open X display \":987654\"");
}

}  // namespace
}  // namespace wrenlow
