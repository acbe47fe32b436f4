// The foreground window on X11.
//
// - Which window: the window manager's _NET_ACTIVE_WINDOW on the root window; where no window
//   manager sets that property, the input focus, taken up to its top-level client window. With
//   the focus on the pointer root (or the root window itself) keys go to whatever lies under the
//   pointer: the top-level client window there.
// - Title: _NET_WM_NAME (UTF-8), else WM_NAME; cut to 254 UTF-16 units like the page expects.
// - Rectangle: the client window's outer edges in root coordinates, grown by the decorations the
//   window manager reports in _NET_FRAME_EXTENTS, so it is the frame the user sees.
// - Process: the one that owns the window's connection, as the X server knows it (X-Resource
//   client ids), whose executable is /proc/PID/exe. _NET_WM_PID is only what the client says of
//   itself: a sandboxed program gives its PID inside the sandbox, and any client can name any
//   process, the program's own included. It is used only where the server cannot tell (a client
//   over the network, a server without the extension, an owner whose executable we cannot read).
//   The query fails only when neither leads to a readable executable.
// - Application name: the class part of WM_CLASS (what desktops show as the application, and
//   what tells apart programs that share an interpreter such as python3); without one, the
//   executable's file name without its extension.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/text/utf8.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_session.h"

namespace wrenlow {
namespace {

constexpr std::size_t kMaxTitleUnits = 254;

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

// Property texts may carry a trailing NUL.
std::string_view without_trailing_nul(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

class X11ForegroundWindow final : public ForegroundWindow {
 public:
  explicit X11ForegroundWindow(std::shared_ptr<X11Session> session) : session_(std::move(session)) {}

  Result<ForegroundWindowInfo> query() override {
    auto display = session_->display();
    if (!display) return fail(std::move(display.error()));
    X11ErrorTrap trap(*display);
    auto info = read(*display);
    // A window that went away half-way through shows up as an X error, not as bad data.
    if (auto errors = trap.check("reading the foreground window"); !errors) return fail(std::move(errors.error()));
    return info;
  }

 private:
  Result<ForegroundWindowInfo> read(Display* display) {
    const Window root = DefaultRootWindow(display);
    auto window = active_window(display, root);
    if (!window) return fail(std::move(window.error()));

    ForegroundWindowInfo info;
    info.window_id = *window;
    auto rect = frame_rect(display, root, *window);
    if (!rect) return fail(std::move(rect.error()));
    info.rect = *rect;
    info.title = truncate_to_utf16_units(title(display, *window), kMaxTitleUnits);

    auto process = process_of(display, *window);
    if (!process) return fail(std::move(process.error()));
    info.process_id = process->id;
    info.executable_path = std::move(process->executable);
    info.app_name = app_name(display, *window, info.executable_path);
    return info;
  }

  struct Process {
    std::uint32_t id;
    std::string executable;
  };

  static Result<Process> process_of(Display* display, Window window) {
    std::optional<std::string> unreadable;
    if (const auto owner = connection_process(display, window)) {
      auto path = executable_of(*owner);
      if (path) return Process{*owner, std::move(*path)};
      unreadable = std::move(path.error());
    }
    const auto named = read_window_property(display, window, intern_atom(display, "_NET_WM_PID"));
    if (named && named->type == XA_CARDINAL && named->first_long() && *named->first_long() != 0) {
      const auto pid = static_cast<std::uint32_t>(*named->first_long());
      auto path = executable_of(pid);
      if (path) return Process{pid, std::move(*path)};
      if (!unreadable) unreadable = std::move(path.error());
    }
    if (unreadable) return fail(std::move(*unreadable));
    return fail("the foreground window names no process and the X server does not know it");
  }

  // The process on the other end of the connection that created the window (X-Resource 1.2);
  // unknown for clients the server cannot see (over the network) or without the extension.
  static std::optional<std::uint32_t> connection_process(Display* display, Window window) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display, &event_base, &error_base) || !XResQueryVersion(display, &major, &minor) ||
        !(major > 1 || (major == 1 && minor >= 2)))
      return std::nullopt;
    X11ErrorTrap trap(display);  // an error here only means the server cannot tell
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<std::uint32_t> pid;
    if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
      for (long i = 0; i < count && !pid; ++i)
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
          if (const pid_t found = XResGetClientPid(&values[i]); found > 0) pid = static_cast<std::uint32_t>(found);
      XResClientIdsDestroy(count, values);
    }
    if (!trap.check("asking the X server for the window's process")) return std::nullopt;
    return pid;
  }

  static Result<Window> active_window(Display* display, Window root) {
    if (auto active = read_window_property(display, root, intern_atom(display, "_NET_ACTIVE_WINDOW"))) {
      const auto window = active->type == XA_WINDOW ? active->first_long() : std::nullopt;
      if (!window || *window == None) return fail("no window is active");
      return static_cast<Window>(*window);
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None) return fail("no window has the input focus");
    if (focus == PointerRoot || focus == root) return window_under_pointer(display, root);
    return top_level_client(display, root, focus);
  }

  // The top-level window under the pointer, and in it the client window (the one a window
  // manager marked with WM_STATE, inside its frame); the top-level window itself where nothing
  // inside is marked (no window manager).
  static Result<Window> window_under_pointer(Display* display, Window root) {
    Window root_return = None, child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, root, &root_return, &child, &root_x, &root_y, &x, &y, &mask) || child == None)
      return fail("no window is under the pointer");
    if (const auto client = marked_client(display, child, intern_atom(display, "WM_STATE"), 0)) return *client;
    return child;
  }

  // `window` or the first of its descendants that carries WM_STATE, the topmost first; frames
  // are shallow, so the search stops a few levels down.
  static std::optional<Window> marked_client(Display* display, Window window, Atom wm_state, int depth) {
    if (read_window_property(display, window, wm_state)) return window;
    if (depth >= 3) return std::nullopt;
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) return std::nullopt;
    XPtr<Window> free_children(children);
    for (unsigned int i = count; i-- > 0;)  // topmost first
      if (auto found = marked_client(display, children[i], wm_state, depth + 1)) return found;
    return std::nullopt;
  }

  // The focus may sit on a child (a focus proxy or an embedded widget). The client is the nearest
  // ancestor that a window manager marked with WM_STATE, else the ancestor just below the root.
  static Result<Window> top_level_client(Display* display, Window root, Window window) {
    const Atom wm_state = intern_atom(display, "WM_STATE");
    while (window != root) {
      if (read_window_property(display, window, wm_state)) return window;
      Window root_return = None, parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &root_return, &parent, &children, &count))
        return fail("the focused window has gone away");
      XPtr<Window> free_children(children);
      if (parent == root || parent == None) return window;
      window = parent;
    }
    return fail("the root window has the input focus");
  }

  static Result<WindowRect> frame_rect(Display* display, Window root, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return fail("cannot read the window's geometry");
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
      return fail("the window is not on the default screen");
    const int border = attributes.border_width;
    WindowRect rect{x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border};

    const auto extents = read_window_property(display, window, intern_atom(display, "_NET_FRAME_EXTENTS"));
    if (extents && extents->format == 32 && extents->count == 4) {
      const auto* edge = reinterpret_cast<const unsigned long*>(extents->data.get());
      const auto left = static_cast<std::int32_t>(edge[0]), right = static_cast<std::int32_t>(edge[1]);
      const auto top = static_cast<std::int32_t>(edge[2]), bottom = static_cast<std::int32_t>(edge[3]);
      rect = WindowRect{rect.left - left, rect.top - top, rect.width + left + right, rect.height + top + bottom};
    }
    return rect;
  }

  static std::string title(Display* display, Window window) {
    const Atom utf8_string = intern_atom(display, "UTF8_STRING");
    if (auto name = read_window_property(display, window, intern_atom(display, "_NET_WM_NAME"));
        name && name->type == utf8_string)
      return to_valid_utf8(without_trailing_nul(name->bytes()));

    auto name = read_window_property(display, window, XA_WM_NAME);
    if (!name || name->format != 8) return {};
    if (name->type == XA_STRING) return latin1_to_utf8(without_trailing_nul(name->bytes()));
    if (name->type != utf8_string) {
      // COMPOUND_TEXT and friends: let Xlib convert them.
      XTextProperty text{name->data.get(), name->type, name->format, name->count};
      char** list = nullptr;
      int count = 0;
      if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list) {
        std::string converted = count > 0 && list[0] ? list[0] : "";
        XFreeStringList(list);
        return to_valid_utf8(converted);
      }
    }
    return to_valid_utf8(without_trailing_nul(name->bytes()));
  }

  static Result<std::string> executable_of(std::uint32_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
      if (length < 0) return fail("cannot read " + link + ": " + std::strerror(errno));
      if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
      buffer.resize(buffer.size() * 2);
    }
  }

  static std::string app_name(Display* display, Window window, const std::string& executable_path) {
    if (auto wm_class = read_window_property(display, window, XA_WM_CLASS); wm_class && wm_class->type == XA_STRING) {
      // Two NUL-terminated Latin-1 strings: instance name, then class name.
      const std::string_view bytes = wm_class->bytes();
      const auto split = bytes.find('\0');
      if (split != std::string_view::npos) {
        const auto class_name = without_trailing_nul(bytes.substr(split + 1));
        if (!class_name.empty()) return latin1_to_utf8(class_name);
      }
    }
    std::string stem = std::filesystem::path(executable_path).stem().string();
    return is_valid_utf8(stem) ? stem : std::string();
  }

  std::shared_ptr<X11Session> session_;
};

}  // namespace

std::unique_ptr<ForegroundWindow> make_x11_foreground_window(std::shared_ptr<X11Session> session) {
  return std::make_unique<X11ForegroundWindow>(std::move(session));
}

}  // namespace wrenlow
