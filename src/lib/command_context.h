#pragma once

#include "shell/app.h"
#include "lib/controller_state.h"
#include "lib/desktop/desktop_services.h"
#include "lib/update_services.h"
#include "platform/credential_layer.h"
#include "updater/pending_update.h"
#include "updater/update_checker.h"

namespace wrenlow {

// What the shell hands to every command: the application handle, the managed state and the
// platform services registered at start-up. Commands take what they need from here; nothing is global.
struct CommandContext {
  App& app;
  ControllerState& state;
  PendingUpdate& pending_update;
  DesktopServices* desktop = nullptr;      // input, foreground window, link opener; null only if start-up left it out
  CredentialLayer* credentials = nullptr;  // the OS credential store; null only if start-up left it out
  const updater::UpdateSettings* update_settings = nullptr;  // this run's; null: the configured ones
  UpdateServices* updates = nullptr;  // the installer launcher; null only if start-up left it out
};

}  // namespace wrenlow
