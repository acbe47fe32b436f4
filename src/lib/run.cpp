#include "lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "lib/context_thread.h"
#include "lib/controller_state.h"
#include "lib/desktop/desktop_services.h"
#include "platform/credential_layer.h"
#include "platform/linux/secret_service_store.h"
#include "lib/dispatcher.h"
#include "lib/exit_flow.h"
#include "lib/tray.h"
#include "platform/linux/gio_link_opener.h"
#include "platform/linux/posix_file_system.h"
#include "platform/linux/user_folders.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "platform/linux/xdg_autostart.h"
#include "shell/application.h"
#include "shell/capability_check.h"
#include "shell/plugins/autostart_plugin.h"
#include "shell/plugins/global_shortcut_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/plugins/updater_plugin.h"
#include "updater/configured_settings.h"
#include "updater/pending_update.h"

namespace wrenlow {

namespace {

[[noreturn]] void die(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(nullptr);
  std::_Exit(101);
}

}  // namespace

void run(const shell::LaunchOptions& options) {
  shell::Builder builder;

  builder.manage<ControllerState>();
  builder.manage<PendingUpdate>();
  builder.manage<updater::UpdateSettings>(updater::update_settings_for_run(options.automation, [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }));
  // Nothing talks to the Secret Service until the first credential command.
  builder.manage<CredentialLayer>(std::make_unique<SecretServiceStore>());
  // One X connection, opened at the first control request, serves the foreground-window query
  // and the per-request input simulators.
  std::shared_ptr<X11Session> x11 = make_x11_session();
  builder.manage<DesktopServices>(make_x11_foreground_window(x11), make_x11_input_simulator_factory(x11),
                                  make_gio_link_opener());

  std::shared_ptr<FileSystem> files = make_posix_file_system();
  AutostartEntry autostart{.name = "Wrenlow", .comment = std::string(config::package_info().description), .args = {}};
  builder.plugin(std::make_unique<shell::UpdaterPlugin>())
      .plugin(std::make_unique<shell::GlobalShortcutPlugin>(make_x11_global_shortcuts()))
      .plugin(std::make_unique<shell::AutostartPlugin>(make_xdg_autostart(files, std::move(autostart))))
      .plugin(std::make_unique<shell::OpenerPlugin>())
      .plugin(std::make_unique<shell::StorePlugin>(files, user_data_home()));

  builder.setup(&build_tray).on_window_event(&on_main_window_event).invoke_handler(&handle_invoke);

  auto context = build_context_on_thread(assets::embedded_assets());
  if (!context) {
    if (context.error().kind == ThreadFailure::Kind::Start) die(context.error().message);
    die("the generated context panicked during creation");
  }
  builder.access_check(shell::capability_access_check(context->capabilities));

  auto ended = std::move(builder).run(*context, options);
  die("error while running Wrenlow desktop: " + (ended ? std::string("the event loop returned") : ended.error()));
}

}  // namespace wrenlow
