#include "lib/tray.h"

namespace wrenlow {

// The tray is not built yet: the hook only lets the start go on.
Result<void> build_tray(App&) { return {}; }

}  // namespace wrenlow
