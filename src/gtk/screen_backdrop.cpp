#include "gtk/screen_backdrop.h"

namespace wrenlow::shell {

namespace {

void queue_redraw(GdkScreen*, gpointer window) { gtk_widget_queue_draw(GTK_WIDGET(window)); }

// Where the window is going to be, as GTK will ask the window manager for it (the place it was
// moved to, or the centre it was told to take), within the screen.
GdkRectangle coming_place(GtkWindow* window, GdkWindow* root) {
  const GdkRectangle screen_area{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  GdkRectangle place{};
  gtk_window_get_position(window, &place.x, &place.y);
  gtk_window_get_size(window, &place.width, &place.height);
  GdkRectangle visible{};
  if (!gdk_rectangle_intersect(&place, &screen_area, &visible)) return {};
  return visible;
}

}  // namespace

ScreenBackdrop::ScreenBackdrop(GtkWindow* window) : window_(window) {
  // Painted before the window's own drawing, which draws the web view over it.
  draw_handler_ = g_signal_connect(window, "draw", G_CALLBACK(on_draw), this);
  // A compositor that starts or stops changes what the window must paint.
  g_signal_connect_object(gtk_widget_get_screen(GTK_WIDGET(window)), "composited-changed", G_CALLBACK(queue_redraw),
                          window, GConnectFlags{});
}

ScreenBackdrop::~ScreenBackdrop() {
  if (draw_handler_ != 0 && g_signal_handler_is_connected(window_, draw_handler_))
    g_signal_handler_disconnect(window_, draw_handler_);
}

void ScreenBackdrop::capture_before_show() {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (gtk_widget_get_mapped(widget) || gdk_screen_is_composited(screen)) return;
  GdkWindow* root = gdk_screen_get_root_window(screen);
  const GdkRectangle place = coming_place(window_, root);
  if (place.width <= 0 || place.height <= 0) return;
  capture_.reset(gdk_pixbuf_get_from_window(root, place.x, place.y, place.width, place.height));
  captured_ = place;
}

gboolean ScreenBackdrop::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<ScreenBackdrop*>(data);
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!self->capture_ || surface == nullptr || gdk_screen_is_composited(gtk_widget_get_screen(widget))) return FALSE;
  int x = 0, y = 0;
  gdk_window_get_origin(surface, &x, &y);
  cairo_save(cr);
  // The capture stays where it was taken on the screen, also when the window has moved since.
  cairo_translate(cr, self->captured_.x - x, self->captured_.y - y);
  const int pixels_wide = gdk_pixbuf_get_width(self->capture_.get());
  if (pixels_wide != self->captured_.width) {
    const double scale = static_cast<double>(self->captured_.width) / pixels_wide;
    cairo_scale(cr, scale, scale);
  }
  gdk_cairo_set_source_pixbuf(cr, self->capture_.get(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // the window draws its web view on top
}

}  // namespace wrenlow::shell
