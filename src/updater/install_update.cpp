/*
 * Installs the pending update: takes it out of the shared slot, downloads the installer through
 * download_update while relaying progress as DownloadEvent messages, launches it with
 * start_installer, then asks the app to exit.
 */
#include "updater/install_update.h"

#include <optional>
#include <utility>

#include "updater/download_event.h"
#include "updater/update_download.h"

namespace wrenlow::updater {
namespace {

// A message the page cannot take is lost, but the install goes on.
void send_ignoring_failure(EventChannel& channel, const DownloadEvent& event) {
  // Both a failed send and any exception it throws are dropped.
  try {
    (void)channel.send(to_json(event));
  } catch (...) {
  }
}

}  // namespace

Status install_update(PendingUpdate& pending, EventChannel& on_event, const InstallServices& services) {
  std::optional<UpdateRecord> record;
  // The slot is emptied under its lock, so the update is used once; after any later failure no
  // pending update remains until another check.
  if (!pending.slot.with([&](std::optional<UpdateRecord>& slot) { record = std::exchange(slot, std::nullopt); }))
    return fail("Updater state is unavailable.");
  if (!record) return fail("NO_PENDING_UPDATE");

  // Ensures Started goes out once, before the first Progress, carrying the total the first chunk
  // reports.
  bool started = false;
  auto on_chunk = [&](std::uint64_t chunk_length, std::optional<std::uint64_t> total) {
    if (!started) {
      started = true;
      send_ignoring_failure(on_event, DownloadStarted{total});
    }
    send_ignoring_failure(on_event, DownloadProgress{chunk_length});
  };
  auto on_finished = [&] { send_ignoring_failure(on_event, DownloadFinished{}); };

  auto installer = download_update(*record, services.http, on_chunk, on_finished, services.bounds);
  if (!installer) return fail("Update installation failed: " + installer.error());
  if (auto launched = start_installer(*record, *installer, services.launcher); !launched)
    return fail("Update installation failed: " + launched.error());

  services.app.exit(0);
  return {};
}

}  // namespace wrenlow::updater
