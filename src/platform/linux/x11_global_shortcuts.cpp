#include "platform/linux/x11_global_shortcuts.h"

#include <X11/XF86keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include "platform/linux/x11_session.h"  // last of the X headers, see there

#include <array>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace wrenlow {
namespace {

struct NamedKeysym {
  std::string_view key;
  KeySym keysym;
};

constexpr NamedKeysym kNamedKeysyms[] = {
    {"Space", XK_space},
    {"Tab", XK_Tab},
    {"Enter", XK_Return},
    {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Page_Up},
    {"PageDown", XK_Page_Down},
    {"Up", XK_Up},
    {"Down", XK_Down},
    {"Left", XK_Left},
    {"Right", XK_Right},
    {"PrintScreen", XK_Print},
    {"ScrollLock", XK_Scroll_Lock},
    {"Pause", XK_Pause},
    {"Plus", XK_plus},
    {"Minus", XK_minus},
    {"Equal", XK_equal},
    {"Comma", XK_comma},
    {"Period", XK_period},
    {"Slash", XK_slash},
    {"Backslash", XK_backslash},
    {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"Backquote", XK_grave},
    {"NumAdd", XK_KP_Add},
    {"NumSubtract", XK_KP_Subtract},
    {"NumMultiply", XK_KP_Multiply},
    {"NumDivide", XK_KP_Divide},
    {"NumDecimal", XK_KP_Decimal},
    {"NumEnter", XK_KP_Enter},
    {"VolumeUp", XF86XK_AudioRaiseVolume},
    {"VolumeDown", XF86XK_AudioLowerVolume},
    {"VolumeMute", XF86XK_AudioMute},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaNextTrack", XF86XK_AudioNext},
    {"MediaPrevTrack", XF86XK_AudioPrev},
};

// The accelerator's canonical key name (platform/accelerator.h) as a keysym.
KeySym keysym_for(std::string_view key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
  if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    int number = 0;
    for (char ch : key.substr(1)) number = number * 10 + (ch - '0');
    return XK_F1 + (number - 1);
  }
  if (key.size() == 4 && key.starts_with("Num") && key[3] >= '0' && key[3] <= '9') return XK_KP_0 + (key[3] - '0');
  for (const NamedKeysym& named : kNamedKeysyms)
    if (named.key == key) return named.keysym;
  return NoSymbol;
}

unsigned modifier_mask(std::uint8_t modifiers) {
  unsigned mask = 0;
  if (modifiers & Accelerator::kControl) mask |= ControlMask;
  if (modifiers & Accelerator::kAlt) mask |= Mod1Mask;
  if (modifiers & Accelerator::kShift) mask |= ShiftMask;
  if (modifiers & Accelerator::kSuper) mask |= Mod4Mask;
  return mask;
}

constexpr unsigned kShortcutModifiers = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

// How often the key of a held shortcut is looked at to tell its release.
constexpr guint kReleasePollMs = 10;

// The modifier bit that Num Lock sets on this server (Mod2 on nearly every keymap).
unsigned num_lock_mask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod2Mask;
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask |= 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

class SourceWatch {
 public:
  SourceWatch() = default;
  explicit SourceWatch(guint id) : id_(id) {}
  ~SourceWatch() {
    if (id_) g_source_remove(id_);
  }
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;
  SourceWatch& operator=(SourceWatch&& other) noexcept {
    std::swap(id_, other.id_);
    return *this;
  }
  [[nodiscard]] bool active() const { return id_ != 0; }
  // For a source that removes itself by returning G_SOURCE_REMOVE.
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit X11GlobalShortcuts(std::string display_name) : display_name_(std::move(display_name)) {}

  Status grab(const Accelerator& accelerator, Handler handler) override {
    const std::string shown = accelerator.text();
    if (grabs_.contains(accelerator)) return fail("The shortcut " + shown + " is already registered.");
    auto connected = connection();
    if (!connected) return fail("The shortcut " + shown + " cannot be registered: " + connected.error());
    Display* display = *connected;

    const KeySym keysym = keysym_for(accelerator.key);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0)
      return fail("The shortcut " + shown + " cannot be registered: no key of this keyboard types " + accelerator.key +
                  ".");

    const unsigned mask = modifier_mask(accelerator.modifiers);
    Status grabbed;
    {
      X11ErrorTrap trap(display);
      for (unsigned extra : lock_variants()) {
        XGrabKey(display, keycode, mask | extra, root(), False, GrabModeAsync, GrabModeAsync);
      }
      grabbed = trap.check("XGrabKey");
      if (!grabbed) {
        // Give back the variants that were taken; ungrabbing one we never held does nothing.
        for (unsigned extra : lock_variants()) XUngrabKey(display, keycode, mask | extra, root());
        (void)trap.check("XUngrabKey");
      }
    }
    dispatch_pending();
    if (!grabbed) {
      // BadAccess is the server's answer when another client holds a passive grab of the combination.
      if (grabbed.error().find("BadAccess") != std::string::npos)
        return fail("The shortcut " + shown + " is already taken by another application.");
      return fail("The shortcut " + shown + " cannot be registered: " + grabbed.error());
    }
    grabs_.emplace(accelerator, Grab{keycode, mask, std::move(handler), false});
    return {};
  }

  void release(const Accelerator& accelerator) override {
    const auto found = grabs_.find(accelerator);
    if (found == grabs_.end()) return;
    const Grab grab = std::move(found->second);
    grabs_.erase(found);
    Display* display = display_.get();
    {
      X11ErrorTrap trap(display);
      for (unsigned extra : lock_variants()) XUngrabKey(display, grab.keycode, grab.mask | extra, root());
      (void)trap.check("XUngrabKey");
    }
    dispatch_pending();
  }

 private:
  struct Grab {
    KeyCode keycode;
    unsigned mask;
    Handler handler;
    bool pressed;
  };

  Result<Display*> connection() {
    if (display_) return display_.get();
    const char* name = display_name_.empty() ? nullptr : display_name_.c_str();
    DisplayHandle opened(XOpenDisplay(name));
    if (!opened) {
      const char* shown = XDisplayName(name);
      if (!shown || !*shown) return fail("no X display is set (DISPLAY is empty)");
      return fail("cannot open X display \"" + std::string(shown) + "\"");
    }
    // The server then reports a held key as repeated presses without the releases in between,
    // which the press handling below folds into one press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(opened.get(), True, &supported);
    detectable_auto_repeat_ = supported == True;
    num_lock_ = num_lock_mask(opened.get());
    display_ = std::move(opened);
    watch_ = SourceWatch(g_unix_fd_add(ConnectionNumber(display_.get()), G_IO_IN, &X11GlobalShortcuts::on_readable, this));
    return display_.get();
  }

  Window root() const { return DefaultRootWindow(display_.get()); }

  // A grab names exact modifiers, so the lock keys' states get a grab each.
  std::array<unsigned, 4> lock_variants() const { return {0u, LockMask, num_lock_, LockMask | num_lock_}; }

  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    // Nothing may leave a GLib callback by an exception.
    try {
      static_cast<X11GlobalShortcuts*>(self)->dispatch_pending();
    } catch (const std::exception& error) {
      g_warning("global shortcut handler failed: %s", error.what());
    } catch (...) {
      g_warning("global shortcut handler failed");
    }
    return G_SOURCE_CONTINUE;
  }

  // Handles every event Xlib has read or can read now. Called after each request too: Xlib may
  // read events into its queue while waiting for a reply, and then the socket stays quiet.
  void dispatch_pending() {
    Display* display = display_.get();
    if (!display) return;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      handle(display, event);
    }
  }

  void handle(Display* display, XEvent& event) {
    switch (event.type) {
      case KeyPress: pressed(event.xkey); break;
      case KeyRelease: released(display, event.xkey); break;
      case MappingNotify: XRefreshKeyboardMapping(&event.xmapping); break;
      default: break;
    }
  }

  // The press of a shortcut makes the server hand the keyboard to this connection until the key
  // goes up, and the releases of the modifiers that come meanwhile would come here too, so the
  // focused application would see Ctrl and Shift go down and never up. The keyboard goes back to
  // it at once, and the key's release is watched through the key state instead.
  void pressed(const XKeyEvent& key) {
    const unsigned mask = key.state & kShortcutModifiers;
    for (auto& [accelerator, grab] : grabs_) {
      if (grab.keycode != key.keycode || grab.mask != mask) continue;
      give_back_keyboard(key.time);
      if (grab.pressed) return;  // auto-repeat of a held key
      grab.pressed = true;
      watch_releases();
      notify(accelerator, ShortcutState::pressed);
      return;
    }
  }

  void give_back_keyboard(Time since) {
    Display* display = display_.get();
    XUngrabKeyboard(display, since);  // a grab that began later (the next press) is left alone
    // Done before anything else happens: the user's next key must find the keyboard back.
    XSync(display, False);
  }

  void watch_releases() {
    if (!release_watch_.active())
      release_watch_ = SourceWatch(g_timeout_add(kReleasePollMs, &X11GlobalShortcuts::on_release_poll, this));
  }

  static gboolean on_release_poll(gpointer self) {
    auto* shortcuts = static_cast<X11GlobalShortcuts*>(self);
    try {
      if (shortcuts->poll_releases()) return G_SOURCE_CONTINUE;
    } catch (const std::exception& error) {
      g_warning("global shortcut handler failed: %s", error.what());
    } catch (...) {
      g_warning("global shortcut handler failed");
    }
    shortcuts->release_watch_.forget();
    return G_SOURCE_REMOVE;
  }

  // Reports the release of each held shortcut whose key is up; true while one is still held.
  // The events that came before the key state are handled first, so a press and release that
  // went by in between are seen in their order.
  bool poll_releases() {
    Display* display = display_.get();
    if (!display) return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int before = XEventsQueued(display, QueuedAlready); before > 0; --before) {
      XEvent event;
      XNextEvent(display, &event);
      handle(display, event);
    }
    std::vector<Accelerator> released_now;
    for (auto& [accelerator, grab] : grabs_) {
      if (!grab.pressed || (keys[grab.keycode / 8] & (1 << (grab.keycode % 8))) != 0) continue;
      grab.pressed = false;
      released_now.push_back(accelerator);
    }
    for (const Accelerator& accelerator : released_now) notify(accelerator, ShortcutState::released);
    dispatch_pending();
    for (const auto& [accelerator, grab] : grabs_)
      if (grab.pressed) return true;
    return false;
  }

  void released(Display* display, const XKeyEvent& key) {
    // Without detectable auto-repeat a held key sends release/press pairs with one time stamp.
    // Only then: two real presses can come within one millisecond (typed by a program).
    if (!detectable_auto_repeat_ && XEventsQueued(display, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display, &next);
      if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
        XNextEvent(display, &next);
        return;
      }
    }
    // Modifiers may already be up when the key is released, so the key alone decides.
    for (auto& [accelerator, grab] : grabs_) {
      if (grab.keycode != key.keycode || !grab.pressed) continue;
      grab.pressed = false;
      notify(accelerator, ShortcutState::released);
      return;
    }
  }

  void notify(const Accelerator& accelerator, ShortcutState state) {
    // A copy: the handler may release its own shortcut (and so this entry) while it runs.
    const auto found = grabs_.find(accelerator);
    if (found == grabs_.end() || !found->second.handler) return;
    Handler handler = found->second.handler;
    handler(state);
  }

  std::string display_name_;
  DisplayHandle display_;
  SourceWatch watch_;  // declared after the display, so it goes first
  SourceWatch release_watch_;  // runs while a shortcut is held
  unsigned num_lock_ = Mod2Mask;
  bool detectable_auto_repeat_ = false;
  std::map<Accelerator, Grab> grabs_;
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(std::string display_name) {
  return std::make_unique<X11GlobalShortcuts>(std::move(display_name));
}

}  // namespace wrenlow
