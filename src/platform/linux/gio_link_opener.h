#pragma once

#include <memory>

#include "platform/environment_changes.h"
#include "platform/link_opener.h"

namespace wrenlow {

// Opens links with GIO's default handler for the URL's scheme (the desktop's chosen browser for
// http and https). GIO starts the handler itself: no shell and no command line built from the URL.
// The handler gets the environment without what the program set there for itself.
[[nodiscard]] std::unique_ptr<LinkOpener> make_gio_link_opener(platform::EnvironmentChanges host_environment = {});

}  // namespace wrenlow
