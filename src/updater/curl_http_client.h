#pragma once

#include "updater/http_client.h"

namespace wrenlow::updater {

// HttpClient over libcurl. Each call uses its own easy handle, so one client may serve several
// threads at once. The request's bounds (whole exchange, connecting, stalls) are applied as
// given; the proxy comes from the usual environment variables, as libcurl does by default.
class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  Result<HttpResponseHead> get(const HttpRequest& request, const OnHead& on_head, const OnChunk& on_chunk) override;
};

}  // namespace wrenlow::updater
