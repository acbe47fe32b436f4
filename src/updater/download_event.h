#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

namespace wrenlow::updater {

// Progress of one installer download, as the page's channel receives it.
struct DownloadStarted {
  std::optional<std::uint64_t> content_length;  // none when the response gave no usable size
};
struct DownloadProgress {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};

using DownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;

// {"event":"Started","data":{"contentLength":N|null}}, {"event":"Progress","data":{"chunkLength":N}},
// {"event":"Finished"}: the tag first, then the fields under "data".
nlohmann::ordered_json to_json(const DownloadEvent& event);

}  // namespace wrenlow::updater
