#pragma once

#include <optional>

#include "core/result.h"
#include "shell/channel.h"
#include "lib/command_context.h"
#include "updater/check_for_update.h"

// The two update commands as the dispatcher runs them: off the UI thread, with the settings
// this build carries, the libcurl transport and the installer launcher of the command context.
namespace wrenlow::commands {

// Answers an UpdateSummary, or null when nothing newer is offered.
Result<std::optional<updater::UpdateSummary>> check_for_update(const CommandContext& context);

// Installs the pending update, reporting DownloadEvent messages on `on_event`; on success the
// program ends with status 0.
Result<void> install_update(const CommandContext& context, Channel on_event);

}  // namespace wrenlow::commands
