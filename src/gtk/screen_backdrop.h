#pragma once

#include <gtk/gtk.h>

#include "gtk/gtk_handles.h"

namespace wrenlow::shell {

// What lies under a transparent window on a screen without a compositing manager. There the X
// server shows an ARGB window's pixels as they are, so the see-through parts of the page would be
// black and hide the application beneath. Instead the window paints, behind its web view, a
// capture of the screen where it is about to appear, taken just before it is mapped. Once a
// compositor runs, the capture is no longer painted and the window is see-through again.
class ScreenBackdrop {
 public:
  explicit ScreenBackdrop(GtkWindow* window);
  ~ScreenBackdrop();
  ScreenBackdrop(const ScreenBackdrop&) = delete;
  ScreenBackdrop& operator=(const ScreenBackdrop&) = delete;

  // Captures the screen under the window's coming place. Call just before the window is shown;
  // does nothing once it is on screen (it would capture itself) or on a composited screen.
  void capture_before_show();

 private:
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWindow* window_;  // the owner's; outlives this
  GObjectPtr<GdkPixbuf> capture_;
  GdkRectangle captured_{};  // in root-window coordinates
  gulong draw_handler_ = 0;
};

}  // namespace wrenlow::shell
