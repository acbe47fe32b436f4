#pragma once

#include "updater/update_checker.h"

namespace wrenlow::updater {

// The update settings this build carries: the endpoint, the public key and the install mode of
// the configuration, and the program's version; the system's certificate authorities.
UpdateSettings configured_update_settings();

}  // namespace wrenlow::updater
