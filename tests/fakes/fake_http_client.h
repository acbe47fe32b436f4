#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "updater/http_client.h"

namespace wrenlow::testing {

// An HttpClient that plays scripted responses in order and records the requests it was given.
class FakeHttpClient final : public updater::HttpClient {
 public:
  struct Response {
    long status = 200;
    std::vector<updater::HttpHeader> headers;
    std::vector<std::string> chunks;  // the body as the transport would deliver it
    // Fails after the chunks (a reset or a time-out); with no chunks, before any head arrived
    // (a refused connection or a bad certificate).
    std::optional<std::string> transport_error;
  };

  void respond(Response response) { script_.push_back(std::move(response)); }

  Result<updater::HttpResponseHead> get(const updater::HttpRequest& request, const OnHead& on_head,
                                        const OnChunk& on_chunk) override {
    requests.push_back(request);
    if (script_.empty()) return fail("no scripted response");
    Response response = std::move(script_.front());
    script_.pop_front();
    updater::HttpResponseHead head{response.status, response.headers};
    if (!response.chunks.empty() || !response.transport_error) {
      if (!on_head(head)) return head;
    }
    for (const std::string& chunk : response.chunks) {
      if (!on_chunk({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()}))
        return fail(std::string(kStoppedByReceiver));
    }
    if (response.transport_error) return fail(*response.transport_error);
    return head;
  }

  std::vector<updater::HttpRequest> requests;

 private:
  std::deque<Response> script_;
};

}  // namespace wrenlow::testing
