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

}  // namespace wrenlow::updater
