#include "gtk/gtk_display.h"

#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

namespace wrenlow::shell {

Result<void> open_display(int& argc, char**& argv) {
  // The window placement of the compact view and the screen mapper needs X11 (or XWayland).
  gdk_set_allowed_backends("x11");
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    return fail("Wrenlow needs an X display to show its window, and DISPLAY is not set.");
  if (!gtk_init_check(&argc, &argv))
    return fail(std::string("Wrenlow needs an X display to show its window, and cannot open display ") + display + ".");
  return {};
}

}  // namespace wrenlow::shell
