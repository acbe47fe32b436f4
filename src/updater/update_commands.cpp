/*
 * Command entry points for the updater. Each call creates its own curl HTTP client. Checking uses
 * the context's update settings when given, else the configured ones, and installing also creates
 * a detached installer launcher.
 */
#include "updater/update_commands.h"

#include "platform/linux/detached_installer_launcher.h"
#include "updater/configured_settings.h"
#include "updater/curl_http_client.h"
#include "updater/install_update.h"

namespace wrenlow::commands {

Result<std::optional<updater::UpdateSummary>> check_for_update(const CommandContext& context) {
  updater::CurlHttpClient http;
  if (context.update_settings) return updater::check_for_update(*context.update_settings, http, context.pending_update);
  return updater::check_for_update(updater::configured_update_settings(), http, context.pending_update);
}

Result<void> install_update(const CommandContext& context, Channel on_event) {
  updater::CurlHttpClient http;
  platform::DetachedInstallerLauncher launcher;
  return updater::install_update(context.pending_update, on_event, {http, launcher, context.app});
}

}  // namespace wrenlow::commands
