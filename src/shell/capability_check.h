#pragma once

#include "shell/capability_set.h"
#include "shell/command_router.h"

namespace wrenlow::shell {

// The router's access check over a capability set, which must outlive the check. Calls reach
// the router only from pages of the application's own origin (the transport refuses all others),
// so every call is local; a window's web view carries the window's label.
AccessCheck capability_access_check(const CapabilitySet& set);

}  // namespace wrenlow::shell
