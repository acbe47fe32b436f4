#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/installer_launcher.h"
#include "updater/http_client.h"
#include "updater/pending_update.h"

namespace wrenlow::updater {

// The size a Content-Length header announces: decimal digits with at most one leading "+",
// within 64 bits. Anything else gives none.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Called once per body chunk in arrival order with its size and the announced total.
using OnDownloadChunk = std::function<void(std::uint64_t chunk_length, std::optional<std::uint64_t> total)>;
// Called once, when the whole body has arrived and before it is verified.
using OnDownloadFinished = std::function<void()>;

// What a download may take. The installer is held in memory until it is verified, so its size
// is bounded: by the length the server declares, else by `max_bytes` (which also refuses a larger
// declared length). A server that drips a few bytes now and then must not keep an install
// running for ever: the answer must keep to `min_bytes_per_second` on average over the record's
// time-out, and the whole download must end within `overall`.
struct DownloadBounds {
  std::uint64_t max_bytes = std::uint64_t{512} << 20;
  std::uint64_t min_bytes_per_second = 1024;
  std::chrono::milliseconds overall = std::chrono::minutes(30);
  friend bool operator==(const DownloadBounds&, const DownloadBounds&) = default;
};

// Downloads the record's installer into memory and verifies its minisign signature against the
// record's public key. Fails on a status outside 200..299 (before any chunk is reported), on a
// transport error or time-out, on a body beyond the bounds or shorter than declared, and on a
// signature that does not verify. A body that fails is never reported finished.
Result<std::vector<std::uint8_t>> download_update(const UpdateRecord& record, HttpClient& http,
                                                  const OnDownloadChunk& on_chunk,
                                                  const OnDownloadFinished& on_finished,
                                                  const DownloadBounds& bounds = {});

// The installer's command-line arguments for an install mode: "passive" gives --passive,
// "basicUi" --basic-ui, "quiet" --quiet.
Result<std::vector<std::string>> installer_arguments(std::string_view install_mode);

// Starts the verified installer in the record's install mode.
Status start_installer(const UpdateRecord& record, std::span<const std::uint8_t> installer,
                       platform::InstallerLauncher& launcher);

}  // namespace wrenlow::updater
