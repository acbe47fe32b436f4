#include "gtk/gtk_window_host.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include <gtk/gtk.h>

#include "gtk/webkit_web_window.h"

namespace wrenlow::shell {
namespace {

LogicalRect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

Monitor monitor_record(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  // On X11 GDK names a monitor after its RandR output ("HDMI-1"), where it knows one.
  const char* model = gdk_monitor_get_model(monitor);
  return physical_monitor(model ? std::optional<std::string>(model) : std::nullopt, rect_of(geometry),
                          gdk_monitor_get_scale_factor(monitor));
}

// The monitor that holds most of the window; before the window is on screen, the one under the
// centre of where it is going.
GdkMonitor* gdk_monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window)))
    return gdk_display_get_monitor_at_window(display, surface);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  return gdk_display_get_monitor_at_point(display, x + width / 2, y + height / 2);
}

// The last size asked of a window, kept on the window itself until it is centred. A resize of a
// window on screen takes effect only when the window manager has done it, while GTK and GDK go
// on reporting the old size until then; a centring asked right after the resize (as the page
// does it) must place the window by its new size.
constexpr char kRequestedSize[] = "wrenlow-requested-size";

void remember_requested_size(GtkWindow* window, int width, int height) {
  const auto packed = (static_cast<guintptr>(static_cast<guint32>(width)) << 32) | static_cast<guint32>(height);
  g_object_set_data(G_OBJECT(window), kRequestedSize, reinterpret_cast<gpointer>(packed));
}

std::optional<std::pair<int, int>> take_requested_size(GtkWindow* window) {
  const auto packed = reinterpret_cast<guintptr>(g_object_steal_data(G_OBJECT(window), kRequestedSize));
  if (packed == 0) return std::nullopt;
  return std::pair{static_cast<int>(packed >> 32), static_cast<int>(packed & 0xffffffffu)};
}

// What a frame of `frame` pixels adds to a surface of `present` or, once resized, `asked` pixels.
int decoration(int frame, int present, int asked) {
  const int by_present = frame - present, by_asked = frame - asked;
  if (by_present < 0) return std::max(0, by_asked);
  if (by_asked < 0) return by_present;
  return std::min(by_present, by_asked);
}

// The window with its frame, where the window manager has given it one; with `inner` (a size
// asked for but maybe not yet applied) in place of the window's present inner size.
std::pair<int, int> outer_size(GtkWindow* window, std::optional<std::pair<int, int>> inner) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  int frame_width = 0, frame_height = 0;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    width = gdk_window_get_width(surface);
    height = gdk_window_get_height(surface);
    // The decorations are what the frame adds to the window's own surface. While a resize is in
    // flight the frame (read from the server) may already have the new size while the surface
    // (GDK's copy) still has the old one, or the other way round: the decoration is then the
    // smaller of the two differences that are not negative.
    frame_width = decoration(frame.width, width, inner ? inner->first : width);
    frame_height = decoration(frame.height, height, inner ? inner->second : height);
  }
  if (inner) std::tie(width, height) = *inner;
  return {width + frame_width, height + frame_height};
}

}  // namespace

std::vector<std::string> GtkWindowHost::window_labels() const { return windows_.labels(); }

bool GtkWindowHost::has_window(std::string_view label) const { return windows_.find(label) != nullptr; }

std::vector<Monitor> GtkWindowHost::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(monitor_record(monitor));
  }
  return out;
}

std::optional<Monitor> GtkWindowHost::monitor_of(std::string_view label) const {
  const WebWindow* window = windows_.find(label);
  if (window == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_monitor_of(window->window());
  if (monitor == nullptr) return std::nullopt;
  return monitor_record(monitor);
}

void GtkWindowHost::set_size(std::string_view label, int width, int height) {
  const WebWindow* window = windows_.find(label);
  if (window == nullptr) return;
  GtkWindow* gtk = window->window();
  // GTK keeps a fixed-size window at its size request and ignores resizes of it.
  if (!gtk_window_get_resizable(gtk)) gtk_widget_set_size_request(GTK_WIDGET(gtk), width, height);
  gtk_window_resize(gtk, width, height);
  remember_requested_size(gtk, width, height);
}

void GtkWindowHost::set_position(std::string_view label, int x, int y) {
  if (const WebWindow* window = windows_.find(label)) gtk_window_move(window->window(), x, y);
}

void GtkWindowHost::set_always_on_top(std::string_view label, bool on_top) {
  if (const WebWindow* window = windows_.find(label)) gtk_window_set_keep_above(window->window(), on_top);
}

void GtkWindowHost::set_focusable(std::string_view label, bool focusable) {
  if (const WebWindow* window = windows_.find(label)) gtk_window_set_accept_focus(window->window(), focusable);
}

void GtkWindowHost::center(std::string_view label) {
  const WebWindow* window = windows_.find(label);
  if (window == nullptr) return;
  GtkWindow* gtk = window->window();
  const auto requested = take_requested_size(gtk);
  GdkMonitor* monitor = gdk_monitor_of(gtk);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const auto [width, height] = outer_size(gtk, requested);
  const auto [x, y] = centred_origin(rect_of(area), width, height);
  gtk_window_move(gtk, x, y);
}

void GtkWindowHost::request_close(std::string_view label) { actions_.request_close(label); }

Status GtkWindowHost::create_webview_window(const WebviewWindowOptions& options) {
  const config::WindowConfig config = options.window_config();
  auto created = actions_.create(config);
  if (!created) return fail(created.error());
  return {};
}

}  // namespace wrenlow::shell
