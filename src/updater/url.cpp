/*
 * Parses absolute addresses with libcurl's URL API into the normalised text, scheme and host.
 * Every libcurl handle and string is held by a unique_ptr, so each return path frees it.
 */
#include "updater/url.h"

#include <memory>

#include <curl/curl.h>

namespace wrenlow::updater {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// The libcurl string is taken into ownership before rc is checked, so it is freed on the failure
// path too. A null result on success becomes an empty string.
Result<std::string> get_part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  CURLUcode rc = curl_url_get(handle, part, &raw, 0);
  CurlString owned(raw);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  return std::string(owned ? owned.get() : "");
}

}  // namespace

Result<Url> parse_absolute_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) return fail("out of memory");
  // The parser needs a terminated string; an embedded NUL would silently cut the address short.
  std::string owned(text);
  if (owned.find('\0') != std::string::npos) return fail("Malformed input to a URL function");
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));

  Url url;
  // A part that cannot be read fails the whole parse with libcurl's message, rather than leaving
  // that field empty.
  for (auto [part, field] : {std::pair{CURLUPART_URL, &url.text}, std::pair{CURLUPART_SCHEME, &url.scheme},
                             std::pair{CURLUPART_HOST, &url.host}}) {
    auto value = get_part(handle.get(), part);
    if (!value) return fail(value.error());
    *field = std::move(*value);
  }
  return url;
}

bool is_https_url(std::string_view text) {
  auto url = parse_absolute_url(text);
  // A parse failure counts as not https.
  return url && url->scheme == "https";
}

}  // namespace wrenlow::updater
