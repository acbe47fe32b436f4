#include "lib/dispatcher.h"

#include <cstring>
#include <utility>
#include <vector>

#include "lib/commands/app_commands.h"
#include "lib/commands/control_commands.h"
#include "lib/commands/credential_commands.h"
#include "lib/commands/update_commands.h"

namespace wrenlow {

std::span<const CommandEntry> command_table() {
  static const std::vector<CommandEntry> table = {
      {"quit_app", sync_command(&quit_app)},
      {"desktop_platform", sync_command(&desktop_platform)},
      {"get_active_window_info", sync_command(&commands::get_active_window_info)},
      {"execute_control_actions",
       sync_command(&commands::execute_control_actions, decoded_arg("actions", &decode_control_actions),
                    decoded_arg("regions", &decode_regions))},
      {"set_tracking_active", sync_command(&commands::set_tracking_active, boolean_arg("active"))},
      {"open_external_url", sync_command(&commands::open_external_url, text_arg("url"))},
      {"secure_get_controller_token", sync_command(&commands::secure_get_controller_token)},
      {"secure_set_controller_token", sync_command(&commands::secure_set_controller_token, text_arg("value"))},
      {"secure_delete_controller_token", sync_command(&commands::secure_delete_controller_token)},
      {"check_for_update", async_command(&commands::check_for_update)},
      {"install_update", async_command(&commands::install_update, channel_arg("onEvent"))},
  };
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : command_table()) {
    // Length first, then the bytes: a name of another length is never compared.
    if (entry.name.size() != name.size()) continue;
    if (std::memcmp(entry.name.data(), name.data(), name.size()) == 0) return &entry;
  }
  return nullptr;
}

CommandContext command_context(App& app) {
  ManagedState& managed = app.managed();
  return CommandContext{
      .app = app,
      .state = managed.get<ControllerState>(),
      .pending_update = managed.get<PendingUpdate>(),
      .desktop = managed.find<DesktopServices>(),
      .credentials = managed.find<CredentialLayer>(),
      .update_settings = managed.find<updater::UpdateSettings>(),
      .updates = managed.find<UpdateServices>(),
  };
}

void run_guarded(const CommandHandler& handler, const CommandContext& context, Invocation&& call) {
  run_call_guarded(std::move(call), [&](Invocation&& guarded) { handler(context, std::move(guarded)); });
}

bool handle_invoke(App& app, Invocation invocation) {
  const CommandEntry* entry = find_command(invocation.name);
  if (entry == nullptr) return false;
  // Runs inside the router's guard: a throw here (a body's bug, or command_context finding the
  // app without its managed state, a start-up wiring fault) becomes the call's answer there.
  entry->handler(command_context(app), std::move(invocation));
  return true;
}

}  // namespace wrenlow
