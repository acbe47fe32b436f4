#pragma once

#include "lib/result.h"
#include "shell/app.h"

namespace wrenlow {

// The set-up hook: builds the tray icon and its menu once the main window exists.
Result<void> build_tray(App& app);

}  // namespace wrenlow
