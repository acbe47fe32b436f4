#pragma once

#include "lib/controller_state.h"
#include "shell/app.h"
#include "updater/pending_update.h"

namespace wrenlow {

// What the shell hands to every command: the application handle, the managed state and the
// platform services registered at start-up. Commands take what they need from here; nothing is global.
struct CommandContext {
  App& app;
  ControllerState& state;
  PendingUpdate& pending_update;
};

}  // namespace wrenlow
