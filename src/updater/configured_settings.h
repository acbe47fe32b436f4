#pragma once

#include <functional>
#include <optional>
#include <string>

#include "updater/update_checker.h"

namespace wrenlow::updater {

// The update settings this build carries: the endpoint, the public key and the install mode of
// the configuration, and the program's version; the system's certificate authorities.
UpdateSettings configured_update_settings();

// Reads one environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The settings the update commands use for this run. Only a run under automation (a test build
// started with --automation) may point them at a test server: WRENLOW_TEST_UPDATE_ENDPOINT (with
// it, WRENLOW_TEST_UPDATER_PUBLIC_KEY and WRENLOW_TEST_UPDATE_CA_FILE replace the key and add a
// certificate authority). Every other run uses the configured settings, whatever the environment.
UpdateSettings update_settings_for_run(bool automation, const EnvironmentLookup& environment);

}  // namespace wrenlow::updater
