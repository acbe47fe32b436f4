#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace wrenlow::assets {

// How a compiled-in file's bytes are kept: as one Brotli stream, or as they are (files that Brotli
// barely shrinks, such as the vision models, which are read on every start of tracking).
enum class Storage : std::uint8_t { brotli, raw };

// One compiled-in front-end file: its path ("/index.html") and its stored bytes.
struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> stored;
  std::size_t size = 0;  // the file's bytes; stored bytes that give any other size are corrupt
  Storage storage = Storage::brotli;
};

struct PageDigests {
  std::string_view page;
  std::span<const std::string_view> digests;
};

// The table of front-end files that the build embeds into the executable.
struct AssetSet {
  std::span<const AssetEntry> entries;
  // "'sha256-…'" sources added to script-src: the page script's digest first.
  std::span<const std::string_view> global_script_digests;
  std::span<const PageDigests> page_digests;
};

// The table generated at build time from dist/.
const AssetSet& embedded_assets();

// An answer of the asset scheme: plain data the shell turns into a response.
struct Response {
  int status = 200;
  std::string mime;
  std::vector<std::uint8_t> body;                            // the bytes made for this answer (decoded, or a text)
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type, Content-Security-Policy
  // A file kept as it is: its bytes inside the executable, served from there without a copy
  // (`body` stays empty). Valid for the program's lifetime.
  std::span<const std::uint8_t> embedded_body;

  // What the answer carries: `embedded_body` where it is set, else `body`.
  std::span<const std::uint8_t> bytes() const {
    return embedded_body.empty() ? std::span<const std::uint8_t>(body) : embedded_body;
  }
};

// The entry with exactly this path, or null. Paths without a leading "/" are taken as rooted.
const AssetEntry* find(const AssetSet& set, std::string_view path);

// The entry's file, decompressed afresh or copied (nothing is cached), or why its stored bytes
// cannot be read.
Result<std::vector<std::uint8_t>> read(const AssetEntry& entry);

// The global script digests followed by the page's own ones.
std::vector<std::string_view> digests_for_page(const AssetSet& set, std::string_view page);

// The content type served for a file, chosen by its extension.
std::string_view content_type(std::string_view path);

// The entry that answers a request path (query and fragment allowed): the path itself, then
// path + ".html", path + "/index.html", then the start page. Null only when the set has no start page.
const AssetEntry* resolve(const AssetSet& set, std::string_view request_path);

// Serves a request path (query and fragment allowed) from the set, with the start-page fallbacks.
// A file kept as it is is answered with its embedded bytes, not a copy. Every answer carries Content-Type; HTML answers
// carry the page security policy with the set's digests in script-src. A stream that cannot be decoded answers 500.
Response serve(const AssetSet& set, std::string_view request_path);

}  // namespace wrenlow::assets
