#include "lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/process_end.h"
#include "shell/capability_check.h"
#include "shell/plugins/autostart_plugin.h"
#include "shell/plugins/global_shortcut_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/plugins/updater_plugin.h"
#include "lib/context_thread.h"
#include "lib/controller_state.h"
#include "lib/desktop/desktop_services.h"
#include "lib/dispatcher.h"
#include "lib/exit_flow.h"
#include "lib/tray.h"
#include "lib/update_services.h"
#include "platform/credential_layer.h"
#include "updater/configured_settings.h"
#include "updater/pending_update.h"

namespace wrenlow {

namespace {

[[noreturn]] void die(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  end_process(101);
}

}  // namespace

void run(const shell::LaunchOptions& options, const Backends& backends) {
  shell::Builder builder;

  // Made first, touching nothing of the OS yet: the update settings take the platform's name.
  PlatformServices os = backends.platform({.name = "Wrenlow",
                                           .description = std::string(config::package_info().description),
                                           .environment_changes = options.environment_changes});

  builder.manage<ControllerState>();
  builder.manage<PendingUpdate>();
  updater::UpdateSettings update_settings = updater::update_settings_for_run(options.automation, [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  update_settings.platform_key = os.system.update_target;
  builder.manage<updater::UpdateSettings>(std::move(update_settings));
  // However the program ends, from here on (exit flow, quit_app, a signal, a failure to start).
  if (os.give_back) at_process_end(std::move(os.give_back));
  // Nothing talks to the Secret Service until the first credential command.
  builder.manage<CredentialLayer>(std::move(os.credential_store));
  builder.manage<DesktopServices>(std::move(os.foreground), std::move(os.create_input), std::move(os.link_opener),
                                  sleep_this_thread, os.system);
  builder.manage<UpdateServices>(std::move(os.installer_launcher));

  builder.plugin(std::make_unique<shell::UpdaterPlugin>())
      .plugin(std::make_unique<shell::GlobalShortcutPlugin>(std::move(os.global_shortcuts)))
      .plugin(std::make_unique<shell::AutostartPlugin>(std::move(os.launch_at_login)))
      .plugin(std::make_unique<shell::OpenerPlugin>())
      .plugin(std::make_unique<shell::StorePlugin>(os.files, std::move(os.data_home)));

  builder.setup(&build_tray)
      .on_window_event(&on_main_window_event)
      .on_end_request(&on_end_request)
      .invoke_handler(&handle_invoke);

  auto context = build_context_on_thread(assets::embedded_assets());
  if (!context) {
    if (context.error().kind == ThreadFailure::Kind::Start) die(context.error().message);
    die("the generated context failed during creation");
  }
  builder.access_check(shell::capability_access_check(context->capabilities));

  auto ended = std::move(builder).run(*context, options, backends.shell);
  die("error while running Wrenlow desktop: " + (ended ? std::string("the event loop returned") : ended.error()));
}

}  // namespace wrenlow
