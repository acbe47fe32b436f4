#include "updater/curl_http_client.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace wrenlow::updater {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr long kMaxRedirects = 5;

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Whether the answer keeps to a minimum rate: the bytes that arrived in the last `over` must
// come to `bytes_per_second` × `over`. Fed with libcurl's progress, which it reports at least once
// a second even while nothing arrives.
class RateWatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateWatch(HttpRequest::MinimumRate minimum) : minimum_(minimum), began_(Clock::now()) {}

  // False once the answer has been slower than the minimum over a whole period.
  bool keeps_up(curl_off_t received, Clock::time_point now = Clock::now()) {
    if (minimum_.bytes_per_second == 0 || minimum_.over.count() <= 0) return true;
    samples_.push_back({now, received});
    const Clock::time_point window_start = now - minimum_.over;
    if (window_start < began_) return true;
    // The newest sample at or before the period's start is what had arrived by then.
    while (samples_.size() > 1 && samples_[1].at <= window_start) samples_.pop_front();
    const curl_off_t before = samples_.front().at <= window_start ? samples_.front().received : 0;
    const auto needed = minimum_.bytes_per_second * static_cast<std::uint64_t>(minimum_.over.count());
    return static_cast<std::uint64_t>(std::max<curl_off_t>(0, received - before)) >= needed;
  }

 private:
  struct Sample {
    Clock::time_point at;
    curl_off_t received;
  };
  HttpRequest::MinimumRate minimum_;
  Clock::time_point began_;
  std::deque<Sample> samples_;
};

// What the C callbacks share with `get`. Exceptions thrown by the handlers are parked here and
// rethrown once libcurl has returned, so none crosses libcurl's frames.
struct Transfer {
  CURL* easy;
  const HttpClient::OnHead& on_head;
  const HttpClient::OnChunk& on_chunk;
  HttpResponseHead head;
  bool head_delivered = false;
  bool body_refused = false;
  bool stopped = false;
  bool too_slow = false;
  std::exception_ptr error;
  RateWatch rate;

  void deliver_head() {
    head_delivered = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    if (!on_head(head)) body_refused = true;
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  try {
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      transfer.head.headers.clear();  // a new response begins (after a redirect or an interim answer)
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      transfer.head.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                         std::string(trim(line.substr(colon + 1))));
    }
  } catch (...) {
    transfer.error = std::current_exception();
    return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  try {
    if (!transfer.head_delivered) transfer.deliver_head();
    if (transfer.body_refused) return 0;  // stops the transfer with CURLE_WRITE_ERROR
    if (!transfer.on_chunk(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length))) {
      transfer.stopped = true;
      return 0;
    }
  } catch (...) {
    transfer.error = std::current_exception();
    return 0;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.rate.keeps_up(received)) return 0;
  transfer.too_slow = true;
  return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

std::string too_slow_text(const HttpRequest::MinimumRate& minimum) {
  return std::string(HttpClient::kTooSlow) + ": less than " + std::to_string(minimum.bytes_per_second) +
         " bytes a second arrived over " + std::to_string(minimum.over.count()) + " s";
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  // libcurl's global set-up must run once before any handle exists.
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<HttpResponseHead> CurlHttpClient::get(const HttpRequest& request, const OnHead& on_head,
                                             const OnChunk& on_chunk) {
  EasyHandle easy(curl_easy_init());
  if (!easy) return fail("could not create an HTTP transfer");

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (!appended) return fail("out of memory");
    (void)headers.release();
    headers.reset(appended);
  }

  Transfer transfer{easy.get(), on_head, on_chunk, {},      false,
                    false,      false,   false,    nullptr, RateWatch(request.minimum_rate)};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  // HTTPS only, for the first address and for every redirect, with full certificate checks.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (request.trust.ca_file) {
    curl_easy_setopt(e, CURLOPT_CAINFO, request.trust.ca_file->c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.minimum_rate.bytes_per_second > 0 && request.minimum_rate.over.count() > 0) {
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // worker threads: time-outs must not use SIGALRM
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

  CURLcode rc = curl_easy_perform(e);
  if (transfer.error) std::rethrow_exception(transfer.error);
  if (rc == CURLE_WRITE_ERROR && transfer.body_refused) return transfer.head;
  if (rc == CURLE_WRITE_ERROR && transfer.stopped) return fail(std::string(kStoppedByReceiver));
  if (rc == CURLE_ABORTED_BY_CALLBACK && transfer.too_slow) return fail(too_slow_text(request.minimum_rate));
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (error_text[0] != '\0') text += std::string(": ") + error_text;
    return fail(text);
  }
  if (!transfer.head_delivered) transfer.deliver_head();  // a response without a body
  return transfer.head;
}

}  // namespace wrenlow::updater
