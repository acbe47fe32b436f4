#include "lib/exit_flow.h"

namespace wrenlow {

// The exit flow is not built yet: every window event keeps the shell's default handling.
void on_main_window_event(App&, shell::WindowEvent&) {}

}  // namespace wrenlow
