#include "lib/commands/update_commands.h"

#include "updater/configured_settings.h"
#include "updater/curl_http_client.h"
#include "updater/install_update.h"

namespace wrenlow::commands {

namespace {

// Stands in when start-up registered no launcher: the install fails at the launch, after the
// same checks and download as always.
class MissingInstallerLauncher final : public platform::InstallerLauncher {
 public:
  Status launch(std::span<const std::uint8_t>, std::span<const std::string>) override {
    return fail("no installer launcher was registered at start-up");
  }
};

}  // namespace

Result<std::optional<updater::UpdateSummary>> check_for_update(const CommandContext& context) {
  updater::CurlHttpClient http;
  if (context.update_settings) return updater::check_for_update(*context.update_settings, http, context.pending_update);
  return updater::check_for_update(updater::configured_update_settings(), http, context.pending_update);
}

Result<void> install_update(const CommandContext& context, Channel on_event) {
  updater::CurlHttpClient http;
  MissingInstallerLauncher missing;
  platform::InstallerLauncher* launcher = context.updates != nullptr && context.updates->installer_launcher
                                              ? context.updates->installer_launcher.get()
                                              : &missing;
  return updater::install_update(context.pending_update, on_event, {http, *launcher, context.app});
}

}  // namespace wrenlow::commands
