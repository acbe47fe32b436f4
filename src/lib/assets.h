#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wrenlow::assets {

// One compiled-in front-end file: its path ("/index.html") and its bytes as one Brotli stream.
struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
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
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type, Content-Security-Policy
};

// Serves a request path (query and fragment allowed) from the set, with the start-page fallbacks.
Response serve(const AssetSet& set, std::string_view request_path);

}  // namespace wrenlow::assets
