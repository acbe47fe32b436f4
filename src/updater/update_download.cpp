/*
 * Downloads an update's installer into memory, verifies it and starts it. download_update builds a
 * request bounded in connection time, rate and overall time. While the body streams in, on_head
 * and on_body enforce the size bounds; the failures they record become errors, and only then is
 * the minisign signature verified. start_installer maps the record's install mode to installer
 * arguments and hands the verified bytes to the platform launcher.
 */
#include "updater/update_download.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>

#include "updater/minisign.h"
#include "updater/update_checker.h"

namespace wrenlow::updater {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // One leading "+" is accepted, so "+42" gives 42, while "", "-1", "4 2" and values over 64 bits
  // give none.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

namespace {

std::string size_text(std::uint64_t bytes) {
  // Only exact multiples of 1 MiB are shown in MiB: 512 << 20 gives "512 MiB", 1000 gives "1000
  // bytes".
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string duration_text(std::chrono::milliseconds span) {
  // Whole minutes print as minutes, anything else as truncated seconds: 30 min gives "30 min", 90
  // s gives "90 s".
  if (span >= std::chrono::minutes(1) && span % std::chrono::minutes(1) == std::chrono::milliseconds(0))
    return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(span).count()) + " min";
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}

}  // namespace

// The record's time-out bounds only connecting. The rate window is that time-out rounded up to
// whole seconds, so 1500 ms gives 2 s, and the overall bound becomes the request's time-out.
Result<std::vector<std::uint8_t>> download_update(const UpdateRecord& record, HttpClient& http,
                                                  const OnDownloadChunk& on_chunk,
                                                  const OnDownloadFinished& on_finished, const DownloadBounds& bounds) {
  // An installer may take far longer than the time-out over a slow link: connecting is bounded by
  // the time-out, the body by a minimum rate over that time and by an overall bound.
  HttpRequest request{.url = record.download_url,
                      .headers = record.headers,
                      .timeout = bounds.overall,
                      .trust = record.trust,
                      .connect_timeout = record.timeout,
                      .minimum_rate = {.bytes_per_second = bounds.min_bytes_per_second,
                                       .over = std::chrono::ceil<std::chrono::seconds>(record.timeout)}};
  // A caller's own Accept header, as matched by same_header_name, is kept; otherwise octet-stream
  // is asked for.
  const bool has_accept = std::any_of(request.headers.begin(), request.headers.end(),
                                      [](const HttpHeader& h) { return same_header_name(h.first, "Accept"); });
  if (!has_accept) request.headers.emplace_back("Accept", "application/octet-stream");
  request.headers.emplace_back("User-Agent", updater_user_agent(record.current_version));

  std::vector<std::uint8_t> installer;
  std::optional<std::uint64_t> total;
  // The body's cap: the declared length when the head gives a usable one, else max_bytes; an
  // unparseable Content-Length leaves it at max_bytes.
  std::uint64_t limit = bounds.max_bytes;
  long refused_status = 0;
  std::optional<std::string> refused_body;
  auto on_head = [&](const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) {
      refused_status = head.status;
      return false;
    }
    if (auto length = head.header("Content-Length")) total = parse_content_length(*length);
    if (total && *total > bounds.max_bytes) {
      refused_body = "the installer's declared size of " + std::to_string(*total) + " bytes is over the limit of " +
                     size_text(bounds.max_bytes);
      return false;
    }
    if (total) limit = *total;
    return true;
  };
  auto on_body = [&](std::span<const std::uint8_t> chunk) {
    // Written as a subtraction because installer.size() never exceeds limit, so no sum can
    // overflow.
    if (chunk.size() > limit - installer.size()) {
      refused_body = total ? "the server sent more than the " + std::to_string(*total) + " bytes it declared"
                           : "the installer is larger than the limit of " + size_text(bounds.max_bytes);
      return false;
    }
    installer.insert(installer.end(), chunk.begin(), chunk.end());
    on_chunk(chunk.size(), total);
    return true;
  };

  const auto began = std::chrono::steady_clock::now();
  auto head = http.get(request, on_head, on_body);
  if (refused_body) return fail(*refused_body);
  // A failed transfer that has run at least the overall bound is reported as a time-out rather
  // than with the transport's error.
  if (!head && bounds.overall.count() > 0 && std::chrono::steady_clock::now() - began >= bounds.overall)
    return fail("the installer download took longer than its limit of " + duration_text(bounds.overall));
  if (!head) return fail("the installer download failed: " + head.error());
  if (refused_status != 0)
    return fail("the installer download answered with HTTP status " + std::to_string(refused_status));
  if (total && installer.size() != *total)
    return fail("the server sent " + std::to_string(installer.size()) + " of the " + std::to_string(*total) +
                " bytes it declared");
  // Reached only when the body is complete, so a failing body is never reported finished;
  // verification errors come after it.
  on_finished();

  if (auto verified = minisign::verify_file(installer, record.signature, record.public_key); !verified)
    return fail(verified.error());
  return installer;
}

Result<std::vector<std::string>> installer_arguments(std::string_view install_mode) {
  if (install_mode == "passive") return std::vector<std::string>{"--passive"};
  if (install_mode == "basicUi") return std::vector<std::string>{"--basic-ui"};
  if (install_mode == "quiet") return std::vector<std::string>{"--quiet"};
  return fail("unknown install mode \"" + std::string(install_mode) + "\"");
}

Status start_installer(const UpdateRecord& record, std::span<const std::uint8_t> installer,
                       platform::InstallerLauncher& launcher) {
  // The mode is resolved first, so an unknown mode fails before the launcher is asked to run
  // anything.
  auto arguments = installer_arguments(record.install_mode);
  if (!arguments) return fail(arguments.error());
  return launcher.launch(installer, *arguments);
}

}  // namespace wrenlow::updater
