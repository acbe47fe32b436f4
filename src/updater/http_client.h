#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace wrenlow::updater {

using HttpHeader = std::pair<std::string, std::string>;

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

// Which certificate authorities a request trusts. The product always uses the system's store;
// tests name a file holding their own authority instead.
struct TrustStore {
  std::optional<std::string> ca_file;
  friend bool operator==(const TrustStore&, const TrustStore&) = default;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;       // sent as given, Accept and User-Agent included
  std::chrono::milliseconds timeout{0};  // bounds the whole exchange, connecting to the last body byte; 0: none
  TrustStore trust;
  // Bounds connecting (name look-up, TCP and TLS); 0: no bound of that kind.
  std::chrono::milliseconds connect_timeout{0};
  // The slowest answer taken: fewer than `bytes_per_second` on average over any period of
  // `over` from the start of the request ends the exchange with kTooSlow. Zero: no such bound.
  struct MinimumRate {
    std::uint64_t bytes_per_second = 0;
    std::chrono::seconds over{0};
    friend bool operator==(const MinimumRate&, const MinimumRate&) = default;
  };
  MinimumRate minimum_rate{};
};

// The status line and headers of the final response (after any redirects).
struct HttpResponseHead {
  long status = 0;
  std::vector<HttpHeader> headers;  // names as sent, values without surrounding white space

  // The first header of that name, compared case-insensitively.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// HTTPS GET with a streamed body. Only "https" addresses are fetched (redirects included), with
// the peer's certificate and host name verified.
class HttpClient {
 public:
  // Called once when the body is about to start (or the response turned out to have none).
  // Returning false stops the exchange without reading the body; `get` then still succeeds.
  using OnHead = std::function<bool(const HttpResponseHead&)>;
  // Called for each piece of the body in arrival order, as the transport delivers it. Returning
  // false stops the exchange; `get` then fails with kStoppedByReceiver.
  using OnChunk = std::function<bool(std::span<const std::uint8_t>)>;
  static constexpr std::string_view kStoppedByReceiver = "the transfer was stopped by its receiver";
  // The start of the failure text when the answer came slower than the request's minimum rate.
  static constexpr std::string_view kTooSlow = "the transfer was too slow";

  virtual ~HttpClient() = default;

  // Returns the final response's head, or a description of the transport failure or time-out.
  virtual Result<HttpResponseHead> get(const HttpRequest& request, const OnHead& on_head, const OnChunk& on_chunk) = 0;
};

}  // namespace wrenlow::updater
