/*
 * Serves the embedded front-end files. A request path loses its query and fragment and goes
 * through a chain of fallbacks to one entry. A raw entry's bytes are referenced where they sit in
 * the executable, and a Brotli entry is decoded into a fresh buffer. The content type comes from a
 * case-insensitive extension table, and HTML answers also get a Content-Security-Policy built from
 * the app config and the set's digests. Failures become plain-text answers: 404 when nothing
 * resolves, 500 when stored bytes cannot be read.
 */
#include "shell/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "app_config.h"
#include "codec/brotli_codec.h"

namespace wrenlow::assets {

namespace {

// The last fallback of resolve; find takes this unrooted name as "/index.html".
constexpr std::string_view kStartPage = "index.html";
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

struct TypeRow {
  std::string_view extension;
  std::string_view mime;
};

// Matched by suffix ignoring case, so "APP.JS" gets text/javascript; an extension not listed falls
// to application/octet-stream in content_type.
constexpr std::array kContentTypes{
    TypeRow{".html", "text/html"},
    TypeRow{".css", "text/css"},
    TypeRow{".js", "text/javascript"},
    TypeRow{".mjs", "text/javascript"},
    TypeRow{".json", "application/json"},
    TypeRow{".svg", "image/svg+xml"},
    TypeRow{".wasm", "application/wasm"},
    TypeRow{".png", "image/png"},
    TypeRow{".task", "application/octet-stream"},
    TypeRow{".md", kPlainText},
    TypeRow{".txt", kPlainText},
};

// Lowers each byte through unsigned char, which keeps std::tolower defined for bytes above 127; a
// text shorter than the suffix never matches.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

// find_first_of gives npos when neither sign appears, and substr(0, npos) keeps the whole path;
// "/app.js?v=2#top" becomes "/app.js".
std::string_view without_query_and_fragment(std::string_view request_path) {
  return request_path.substr(0, request_path.find_first_of("?#"));
}

// embedded_body stays empty, so Response::bytes() yields this text.
Response text_response(int status, std::string text) {
  Response r;
  r.status = status;
  r.mime = kPlainText;
  r.body.assign(text.begin(), text.end());
  r.headers.emplace_back("Content-Type", r.mime);
  return r;
}

}  // namespace

// A rooted path must equal the entry path; an unrooted one matches "/" plus itself, so
// "index.html" finds "/index.html". The scan returns the first match, so of two equal paths the
// earlier entry wins.
const AssetEntry* find(const AssetSet& set, std::string_view path) {
  const bool rooted = path.starts_with('/');
  for (const AssetEntry& entry : set.entries) {
    const std::string_view p = entry.path;
    if (rooted ? p == path : (p.size() == path.size() + 1 && p.starts_with('/') && p.substr(1) == path)) return &entry;
  }
  return nullptr;
}

namespace {

// A file kept as it is: its bytes inside the executable, or why they cannot be the file.
Result<std::span<const std::uint8_t>> raw_bytes(const AssetEntry& entry) {
  // A raw entry is the file itself, so its stored length must equal the declared size; on a
  // mismatch both numbers are reported and nothing is served.
  if (entry.stored.size() != entry.size) {
    return fail("The file's stored bytes are " + std::to_string(entry.stored.size()) + " long, not " +
                std::to_string(entry.size) + ".");
  }
  return entry.stored;
}

}  // namespace

Result<std::vector<std::uint8_t>> read(const AssetEntry& entry) {
  // Brotli entries are decoded to entry.size bytes on every call; raw entries are checked, then
  // copied into a new vector.
  if (entry.storage == Storage::brotli) return codec::brotli_decompress(entry.stored, entry.size);
  Result<std::span<const std::uint8_t>> bytes = raw_bytes(entry);
  if (!bytes) return fail(bytes.error());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Rows whose page equals this path are appended in table order after the global digests; the views
// point into the set's tables.
std::vector<std::string_view> digests_for_page(const AssetSet& set, std::string_view page) {
  std::vector<std::string_view> digests(set.global_script_digests.begin(), set.global_script_digests.end());
  for (const PageDigests& row : set.page_digests) {
    if (row.page == page) digests.insert(digests.end(), row.digests.begin(), row.digests.end());
  }
  return digests;
}

std::string_view content_type(std::string_view path) {
  for (const TypeRow& row : kContentTypes) {
    if (ends_with_ignoring_case(path, row.extension)) return row.mime;
  }
  return "application/octet-stream";
}

// "/docs?x" tries "/docs", "/docs.html", "/docs/index.html", then the start page; "/docs/" skips
// the ".html" step, and "/" goes straight to the start page.
const AssetEntry* resolve(const AssetSet& set, std::string_view request_path) {
  const std::string_view path = without_query_and_fragment(request_path);
  if (const AssetEntry* e = find(set, path)) return e;
  if (!path.empty() && !path.ends_with('/')) {
    if (const AssetEntry* e = find(set, std::string(path) + ".html")) return e;
  }
  // Every trailing slash is stripped, so "/a//" becomes "/a".
  std::string_view directory = path;
  while (directory.ends_with('/')) directory.remove_suffix(1);
  if (!directory.empty()) {
    if (const AssetEntry* e = find(set, std::string(directory) + "/index.html")) return e;
  }
  return find(set, kStartPage);
}

Response serve(const AssetSet& set, std::string_view request_path) {
  const AssetEntry* entry = resolve(set, request_path);
  if (entry == nullptr) return text_response(404, "Wrenlow has no start page in its embedded files.");

  // Captures entry by reference; only called after entry is known to be non-null.
  const auto unreadable = [&](const std::string& why) {
    return text_response(500, "Wrenlow could not read its embedded file " + std::string(entry->path) + ": " + why);
  };
  Response r;
  if (entry->storage == Storage::raw) {
    // Read on every start of tracking (the models): no copy of megabytes for each request.
    Result<std::span<const std::uint8_t>> bytes = raw_bytes(*entry);
    if (!bytes) return unreadable(bytes.error());
    r.embedded_body = *bytes;
  } else {
    Result<std::vector<std::uint8_t>> body = read(*entry);
    if (!body) return unreadable(body.error());
    r.body = std::move(*body);
  }
  r.mime = content_type(entry->path);
  r.headers.emplace_back("Content-Type", r.mime);
  // Only the exact type "text/html" gets the policy, so of the extensions in the table only
  // ".html" files carry it.
  if (r.mime == "text/html") {
    // Looked up by the entry's rooted path, so page rows must name pages with their leading "/".
    const std::vector<std::string_view> digests = digests_for_page(set, entry->path);
    r.headers.emplace_back("Content-Security-Policy",
                           config::render_policy(config::app_config().content_security_policy, digests));
  }
  return r;
}

}  // namespace wrenlow::assets
