/*
 * Builds UpdateSettings from the build's configuration and, only for automation runs, lets test
 * environment variables redirect them.
 */
#include "updater/configured_settings.h"

#include "app_config.h"

namespace wrenlow::updater {

UpdateSettings configured_update_settings() {
  const config::AppConfig& app = config::app_config();
  UpdateSettings settings;
  settings.endpoint = config::update_endpoint();
  settings.public_key = app.updater.pubkey;
  settings.install_mode = app.updater.windows_install_mode;
  settings.current_version = std::string(config::kVersion);
  return settings;
}

UpdateSettings update_settings_for_run(bool automation, const EnvironmentLookup& environment) {
  UpdateSettings settings = configured_update_settings();
  if (!automation) return settings;
  // Without this variable, the key and certificate-authority variables are ignored too.
  std::optional<std::string> endpoint = environment("WRENLOW_TEST_UPDATE_ENDPOINT");
  if (!endpoint) return settings;
  settings.endpoint = *endpoint;
  // An unset key becomes empty, which check_for_update reports as UPDATER_NOT_CONFIGURED.
  settings.public_key = environment("WRENLOW_TEST_UPDATER_PUBLIC_KEY").value_or("");
  // When unset, the system's authorities stay in use.
  settings.trust.ca_file = environment("WRENLOW_TEST_UPDATE_CA_FILE");
  return settings;
}

}  // namespace wrenlow::updater
