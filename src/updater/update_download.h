#pragma once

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

// Downloads the record's installer into memory and verifies its minisign signature against the
// record's public key. Fails on a status outside 200..299 (before any chunk is reported), on a
// transport error or time-out, and on a signature that does not verify.
Result<std::vector<std::uint8_t>> download_update(const UpdateRecord& record, HttpClient& http,
                                                  const OnDownloadChunk& on_chunk, const OnDownloadFinished& on_finished);

// The installer's command-line arguments for an install mode: "passive" gives --passive,
// "basicUi" --basic-ui, "quiet" --quiet.
Result<std::vector<std::string>> installer_arguments(std::string_view install_mode);

// Starts the verified installer in the record's install mode.
Status start_installer(const UpdateRecord& record, std::span<const std::uint8_t> installer,
                       platform::InstallerLauncher& launcher);

}  // namespace wrenlow::updater
