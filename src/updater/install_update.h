#pragma once

#include "core/event_channel.h"
#include "core/result.h"
#include "shell/app.h"
#include "platform/installer_launcher.h"
#include "updater/http_client.h"
#include "updater/pending_update.h"
#include "updater/update_download.h"

namespace wrenlow::updater {

// What an install needs besides the pending update and the page's channel.
struct InstallServices {
  HttpClient& http;
  platform::InstallerLauncher& launcher;
  App& app;  // ended with status 0 once the installer runs
  DownloadBounds bounds = {};
};

// Takes the pending update out, downloads the installer while sending DownloadEvent messages on
// `on_event`, verifies its signature, starts it and ends the program. Returns only on failure,
// or when the program's exit has been requested. Blocks: run it off the UI thread.
Status install_update(PendingUpdate& pending, EventChannel& on_event, const InstallServices& services);

}  // namespace wrenlow::updater
