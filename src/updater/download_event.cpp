/*
 * Turns each DownloadEvent alternative into the tagged JSON the page's channel receives, with
 * std::visit choosing the matching encoder.
 */
#include "updater/download_event.h"

namespace wrenlow::updater {
namespace {

struct Encode {
  nlohmann::ordered_json operator()(const DownloadStarted& e) const {
    nlohmann::ordered_json data;
    // An unknown size is sent as null, so the key is always present.
    data["contentLength"] =
        e.content_length ? nlohmann::ordered_json(*e.content_length) : nlohmann::ordered_json(nullptr);
    return {{"event", "Started"}, {"data", std::move(data)}};
  }
  nlohmann::ordered_json operator()(const DownloadProgress& e) const {
    return {{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}};
  }
  // Carries no "data" member.
  nlohmann::ordered_json operator()(const DownloadFinished&) const { return {{"event", "Finished"}}; }
};

}  // namespace

nlohmann::ordered_json to_json(const DownloadEvent& event) { return std::visit(Encode{}, event); }

}  // namespace wrenlow::updater
