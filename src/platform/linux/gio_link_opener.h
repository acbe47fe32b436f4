#pragma once

#include <memory>

#include "platform/link_opener.h"

namespace wrenlow {

// Opens links with GIO's default handler for the URL's scheme (the desktop's chosen browser for
// http and https). GIO starts the handler itself: no shell and no command line built from the URL.
[[nodiscard]] std::unique_ptr<LinkOpener> make_gio_link_opener();

}  // namespace wrenlow
