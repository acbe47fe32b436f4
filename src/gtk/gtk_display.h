#pragma once

#include "core/result.h"

namespace wrenlow::shell {

// Connects GTK to the X display named by DISPLAY, and takes GTK's own options out of argv.
// Fails with a plain sentence when there is no display to show windows on.
Result<void> open_display(int& argc, char**& argv);

}  // namespace wrenlow::shell
