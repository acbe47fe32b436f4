#include "platform/linux/x11_global_shortcuts.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput2.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/linux/x11_keymap.h"
#include "platform/linux/x11_session.h"  // last of the X headers, see there

#include <array>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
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
constexpr int kReleasePollMs = 10;

// The X protocol's error code for a combination another client has grabbed.
constexpr std::uint8_t kBadAccess = 10;

// The modifier bit that Num Lock sets in `keymap` (Mod2 on nearly every keymap).
unsigned num_lock_mask(const X11Keymap& keymap) {
  const auto num_lock = keymap.key_carrying(XK_Num_Lock);
  const unsigned mask = num_lock ? keymap.modifiers_of(*num_lock) : 0;
  return mask ? mask : Mod2Mask;
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// An eventfd that one thread rings and another waits on (with poll or a GLib watch).
class Bell {
 public:
  Bell() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  [[nodiscard]] bool ok() const { return fd_.get() >= 0; }
  [[nodiscard]] int fd() const { return fd_.get(); }
  void ring() const {
    const std::uint64_t one = 1;
    (void)!write(fd_.get(), &one, sizeof one);
  }
  void quiet() const {
    std::uint64_t count = 0;
    (void)!read(fd_.get(), &count, sizeof count);
  }

 private:
  UniqueFd fd_;
};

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

 private:
  guint id_ = 0;
};

// Presses and releases on their way from the keyboard thread to the UI thread, in order.
class Inbox {
 public:
  struct Note {
    Accelerator accelerator;
    ShortcutState state;
  };

  void put(Note note) {
    {
      const std::lock_guard held(lock_);
      notes_.push_back(std::move(note));
    }
    bell_.ring();
  }
  std::deque<Note> take() {
    bell_.quiet();
    const std::lock_guard held(lock_);
    return std::exchange(notes_, {});
  }
  [[nodiscard]] const Bell& bell() const { return bell_; }

 private:
  Bell bell_;
  std::mutex lock_;
  std::deque<Note> notes_;
};

// The connection that holds the grabs, read by a thread of its own.
//
// A grabbed combination makes the server hand the whole keyboard to this connection until its key
// goes up. The grabs are synchronous: from that press on the server holds every further keyboard
// event back instead of sending it here, and the thread ends the grab as soon as it reads the
// press, which lets the held events go on, in their order, to the focused application as if there
// had been no grab. So the application sees the release of every modifier it saw go down, however
// fast the keys come up; only the shortcut's own press is kept from it. The thread does nothing
// that could make it wait long (no toolkit, no lock held by the UI thread), since the keyboard
// stands still from a press until it answers. The key's release, which then goes to the
// application too, is told from the keyboard's raw events (or, without them, the key state).
//
// The grabs follow the keyboard layout: when the mapping, the layout or its group changes, each
// combination is grabbed again on the key that now carries its keysym.
//
// Requests that can fail go through XCB, which answers their errors to the caller: Xlib would hand
// them to the process's one error handler, which belongs to the UI thread.
class GrabThread {
 public:
  static Result<std::unique_ptr<GrabThread>> start(const std::string& display_name, std::shared_ptr<Inbox> inbox) {
    const char* name = display_name.empty() ? nullptr : display_name.c_str();
    DisplayHandle display(XOpenDisplay(name));
    if (!display) {
      const char* shown = XDisplayName(name);
      if (!shown || !*shown) return fail("no X display is set (DISPLAY is empty)");
      return fail("cannot open X display \"" + std::string(shown) + "\"");
    }
    auto keymap = X11Keymap::read(display.get());
    if (!keymap) return fail(std::move(keymap.error()));
    auto thread = std::make_unique<GrabThread>(std::move(display), std::move(*keymap), std::move(inbox));
    if (!thread->bell_.ok()) return fail("cannot make an event descriptor");
    thread->thread_ = std::thread([raw = thread.get()] { raw->run(); });
    return thread;
  }

  // Use start(): the thread begins there.
  GrabThread(DisplayHandle display, X11Keymap keymap, std::shared_ptr<Inbox> inbox)
      : display_(std::move(display)),
        xcb_(XGetXCBConnection(display_.get())),
        root_(DefaultRootWindow(display_.get())),
        keymap_(std::move(keymap)),
        num_lock_(num_lock_mask(keymap_)),
        inbox_(std::move(inbox)) {
    Display* display_now = display_.get();
    // The server then reports a held key as repeated presses without the releases in between,
    // which the press handling below folds into one press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_now, True, &supported);
    detectable_auto_repeat_ = supported == True;
    constexpr unsigned kLayoutEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display_now, XkbUseCoreKbd, kLayoutEvents, kLayoutEvents);
    XkbSelectEventDetails(display_now, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    XkbQueryExtension(display_now, &opcode, &xkb_event_, &error, &major, &minor);
    watch_raw_releases();
    XSync(display_now, False);
  }

  ~GrabThread() {
    {
      const std::lock_guard held(lock_);
      stopping_ = true;
    }
    bell_.ring();
    if (thread_.joinable()) thread_.join();
  }
  GrabThread(const GrabThread&) = delete;
  GrabThread& operator=(const GrabThread&) = delete;

  Status grab(const Accelerator& accelerator) {
    return call([accelerator](GrabThread& self) { return self.grab_now(accelerator); });
  }
  void release(const Accelerator& accelerator) {
    (void)call([accelerator](GrabThread& self) {
      self.release_now(accelerator);
      return Status{};
    });
  }

 private:
  struct Grab {
    KeySym keysym;
    unsigned mask;
    KeyCode keycode;  // 0 while no key of the layout carries the keysym, or the grab was refused
    bool pressed;
  };
  struct Request {
    std::function<Status(GrabThread&)> work;
    std::promise<Status> done;
  };

  // The key releases as the keyboard reports them, which come here during other clients' grabs
  // too (XInput 2.1): a release ends the hold at once, and a press after one is a new press even
  // when the release went by unseen, which an auto-repeated press never is. Without them the key
  // state is polled instead.
  void watch_raw_releases() {
    Display* display = display_.get();
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error)) {
      xi_opcode_ = -1;
      return;
    }
    int major = 2, minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
      xi_opcode_ = -1;
      return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, root_, &mask, 1);
  }

  Status call(std::function<Status(GrabThread&)> work) {
    Request request{std::move(work), {}};
    std::future<Status> done = request.done.get_future();
    {
      const std::lock_guard held(lock_);
      requests_.push_back(std::move(request));
    }
    bell_.ring();
    return done.get();
  }

  void run() {
    for (;;) {
      try {
        dispatch_pending();
        if (!serve_requests()) return;
        if (layout_changed_) {
          layout_changed_ = false;
          follow_layout();
        }
        if (xi_opcode_ < 0 && any_pressed()) poll_releases();
      } catch (const std::exception& error) {
        g_warning("global shortcuts: %s", error.what());
      } catch (...) {
        g_warning("global shortcuts: an unknown failure");
      }
      if (XEventsQueued(display_.get(), QueuedAfterFlush) > 0 || layout_changed_) continue;
      pollfd watched[2] = {{ConnectionNumber(display_.get()), POLLIN, 0}, {bell_.fd(), POLLIN, 0}};
      (void)poll(watched, 2, xi_opcode_ < 0 && any_pressed() ? kReleasePollMs : -1);
    }
  }

  // Runs the queued requests; false once the thread is to stop.
  bool serve_requests() {
    bell_.quiet();
    std::deque<Request> requests;
    bool stopping = false;
    {
      const std::lock_guard held(lock_);
      requests = std::exchange(requests_, {});
      stopping = stopping_;
    }
    for (Request& request : requests) {
      try {
        request.done.set_value(request.work(*this));
      } catch (const std::exception& error) {
        request.done.set_value(fail(error.what()));
      } catch (...) {
        request.done.set_value(fail("an unknown failure"));
      }
      dispatch_pending();
    }
    return !stopping;
  }

  Status grab_now(const Accelerator& accelerator) {
    const std::string shown = accelerator.text();
    const KeySym keysym = keysym_for(accelerator.key);
    const std::optional<KeyCode> keycode = keysym == NoSymbol ? std::nullopt : keymap_.key_carrying(keysym);
    if (!keycode)
      return fail("The shortcut " + shown + " cannot be registered: no key of this keyboard types " + accelerator.key +
                  ".");
    const unsigned mask = modifier_mask(accelerator.modifiers);
    if (auto grabbed = grab_key(*keycode, mask); !grabbed) {
      if (grabbed.error() == "BadAccess")
        return fail("The shortcut " + shown + " is already taken by another application.");
      return fail("The shortcut " + shown + " cannot be registered: " + grabbed.error());
    }
    grabs_.insert_or_assign(accelerator, Grab{keysym, mask, *keycode, false});
    return {};
  }

  void release_now(const Accelerator& accelerator) {
    const auto found = grabs_.find(accelerator);
    if (found == grabs_.end()) return;
    if (found->second.keycode != 0) ungrab_key(found->second.keycode, found->second.mask, num_lock_);
    grabs_.erase(found);
  }

  // A grab names exact modifiers, so each state of the lock keys gets one.
  std::array<unsigned, 4> lock_variants(unsigned num_lock) const {
    return {0u, LockMask, num_lock, LockMask | num_lock};
  }

  // Takes every lock variant, or none: the ones taken are given back when one is refused.
  Status grab_key(KeyCode keycode, unsigned mask) {
    std::vector<xcb_void_cookie_t> cookies;
    for (unsigned extra : lock_variants(num_lock_))
      cookies.push_back(xcb_grab_key_checked(xcb_, 0, root_, static_cast<std::uint16_t>(mask | extra), keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    std::optional<std::uint8_t> refused;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(xcb_, cookie)) {
        if (!refused) refused = error->error_code;
        std::free(error);
      }
    }
    if (!refused) return {};
    ungrab_key(keycode, mask, num_lock_);
    if (*refused == kBadAccess) return fail("BadAccess");
    return fail("the X server refused the grab (error " + std::to_string(*refused) + ")");
  }

  void ungrab_key(KeyCode keycode, unsigned mask, unsigned num_lock) {
    std::vector<xcb_void_cookie_t> cookies;
    for (unsigned extra : lock_variants(num_lock))
      cookies.push_back(xcb_ungrab_key_checked(xcb_, keycode, root_, static_cast<std::uint16_t>(mask | extra)));
    for (xcb_void_cookie_t cookie : cookies) std::free(xcb_request_check(xcb_, cookie));  // one never held: nothing
  }

  // Moves each grab to the key that carries its keysym in the layout now in use.
  void follow_layout() {
    auto keymap = X11Keymap::read(display_.get());
    if (!keymap) {
      g_warning("global shortcuts: the new keyboard layout cannot be read: %s", keymap.error().c_str());
      return;
    }
    keymap_ = std::move(*keymap);
    const unsigned old_num_lock = std::exchange(num_lock_, num_lock_mask(keymap_));
    for (auto& [accelerator, grab] : grabs_) {
      const KeyCode now = keymap_.key_carrying(grab.keysym).value_or(0);
      if (now == grab.keycode && num_lock_ == old_num_lock) continue;
      if (grab.keycode != 0) ungrab_key(grab.keycode, grab.mask, old_num_lock);
      if (grab.pressed) {
        // Its key no longer makes it: the hold ends here.
        grab.pressed = false;
        inbox_->put({accelerator, ShortcutState::released});
      }
      grab.keycode = 0;
      if (now == 0) continue;  // back once a layout carries the keysym again
      if (auto grabbed = grab_key(now, grab.mask); !grabbed) {
        g_warning("global shortcuts: %s cannot follow the keyboard layout: %s", accelerator.text().c_str(),
                  grabbed.error().c_str());
        continue;
      }
      grab.keycode = now;
    }
  }

  // Handles every event Xlib has read or can read now. Called after each request too: Xlib may
  // read events into its queue while waiting for a reply, and then the socket stays quiet.
  void dispatch_pending() {
    Display* display = display_.get();
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      handle(event);
    }
  }

  void handle(XEvent& event) {
    if (event.type == KeyPress) {
      // The keyboard stands still until the grab ends: end it before anything else.
      give_back_keyboard();
      pressed(event.xkey);
    } else if (event.type == KeyRelease) {
      give_back_keyboard();
      released(event.xkey);
    } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_) {
      if (XGetEventData(display_.get(), &event.xcookie)) {
        if (event.xcookie.evtype == XI_RawKeyRelease)
          key_went_up(static_cast<const XIRawEvent*>(event.xcookie.data)->detail);
        XFreeEventData(display_.get(), &event.xcookie);
      }
    } else if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request != MappingPointer) layout_changed_ = true;
    } else if (event.type == xkb_event_) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) layout_changed_ = true;
      if (xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask) != 0) layout_changed_ = true;
    }
  }

  void give_back_keyboard() {
    // CurrentTime: whatever grab this connection holds ends, since a keyboard left standing still
    // would be far worse than one handed back early.
    XUngrabKeyboard(display_.get(), CurrentTime);
    XFlush(display_.get());
  }

  void pressed(const XKeyEvent& key) {
    const unsigned mask = key.state & kShortcutModifiers;
    for (auto& [accelerator, grab] : grabs_) {
      if (grab.keycode != key.keycode || grab.mask != mask) continue;
      if (grab.pressed) return;  // auto-repeat of a held key
      grab.pressed = true;
      inbox_->put({accelerator, ShortcutState::pressed});
      return;
    }
  }

  void key_went_up(int keycode) {
    for (auto& [accelerator, grab] : grabs_) {
      if (grab.keycode != keycode || !grab.pressed) continue;
      grab.pressed = false;
      inbox_->put({accelerator, ShortcutState::released});
    }
  }

  void released(const XKeyEvent& key) {
    Display* display = display_.get();
    // Without detectable auto-repeat a held key sends release/press pairs with one time stamp.
    // Only then: two real presses can come within one millisecond (typed by a program).
    if (!detectable_auto_repeat_ && XEventsQueued(display, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display, &next);
      if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
        XNextEvent(display, &next);
        give_back_keyboard();
        return;
      }
    }
    // Modifiers may already be up when the key is released, so the key alone decides.
    for (auto& [accelerator, grab] : grabs_) {
      if (grab.keycode != key.keycode || !grab.pressed) continue;
      grab.pressed = false;
      inbox_->put({accelerator, ShortcutState::released});
      return;
    }
  }

  [[nodiscard]] bool any_pressed() const {
    for (const auto& [accelerator, grab] : grabs_)
      if (grab.pressed) return true;
    return false;
  }

  // Reports the release of each held shortcut whose key is up. The events that came before the
  // key state are handled first, so a press and release that went by in between are seen in
  // their order.
  void poll_releases() {
    Display* display = display_.get();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int before = XEventsQueued(display, QueuedAlready); before > 0; --before) {
      XEvent event;
      XNextEvent(display, &event);
      handle(event);
    }
    for (auto& [accelerator, grab] : grabs_) {
      if (!grab.pressed || (keys[grab.keycode / 8] & (1 << (grab.keycode % 8))) != 0) continue;
      grab.pressed = false;
      inbox_->put({accelerator, ShortcutState::released});
    }
  }

  DisplayHandle display_;
  xcb_connection_t* xcb_;  // the display's own, closed with it
  Window root_;
  X11Keymap keymap_;  // the layout in use, as last read
  unsigned num_lock_;
  int xkb_event_ = -1;
  int xi_opcode_ = -1;  // -1: no raw key events, the key state is polled
  bool detectable_auto_repeat_ = false;
  bool layout_changed_ = false;
  std::map<Accelerator, Grab> grabs_;
  std::shared_ptr<Inbox> inbox_;

  Bell bell_;  // rung for each request and to stop
  std::mutex lock_;
  std::deque<Request> requests_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit X11GlobalShortcuts(std::string display_name) : display_name_(std::move(display_name)) {}

  ~X11GlobalShortcuts() override {
    thread_.reset();  // no more notes after this
    watch_ = SourceWatch();
  }
  X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
  X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

  Status grab(const Accelerator& accelerator, Handler handler) override {
    const std::string shown = accelerator.text();
    if (handlers_.contains(accelerator)) return fail("The shortcut " + shown + " is already registered.");
    if (!thread_) {
      auto started = GrabThread::start(display_name_, inbox_);
      if (!started) return fail("The shortcut " + shown + " cannot be registered: " + started.error());
      thread_ = std::move(*started);
      watch_ = SourceWatch(g_unix_fd_add(inbox_->bell().fd(), G_IO_IN, &X11GlobalShortcuts::on_notes, this));
    }
    if (auto grabbed = thread_->grab(accelerator); !grabbed) return grabbed;
    handlers_.emplace(accelerator, std::move(handler));
    return {};
  }

  void release(const Accelerator& accelerator) override {
    if (handlers_.erase(accelerator) == 0) return;
    thread_->release(accelerator);
  }

 private:
  static gboolean on_notes(gint, GIOCondition, gpointer self) {
    // Nothing may leave a GLib callback by an exception.
    try {
      static_cast<X11GlobalShortcuts*>(self)->deliver_notes();
    } catch (const std::exception& error) {
      g_warning("global shortcut handler failed: %s", error.what());
    } catch (...) {
      g_warning("global shortcut handler failed");
    }
    return G_SOURCE_CONTINUE;
  }

  void deliver_notes() {
    for (const Inbox::Note& note : inbox_->take()) {
      // Released meanwhile: not told any more. A copy: the handler may release its own shortcut.
      const auto found = handlers_.find(note.accelerator);
      if (found == handlers_.end() || !found->second) continue;
      Handler handler = found->second;
      handler(note.state);
    }
  }

  std::string display_name_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::map<Accelerator, Handler> handlers_;
  std::unique_ptr<GrabThread> thread_;
  SourceWatch watch_;
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(std::string display_name) {
  return std::make_unique<X11GlobalShortcuts>(std::move(display_name));
}

}  // namespace wrenlow
