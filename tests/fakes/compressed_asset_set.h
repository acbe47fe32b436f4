#pragma once

// A small asset table for tests: files given as text, compressed (or kept as they are) the way the
// build does it.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "codec/brotli_codec.h"
#include "shell/assets.h"

namespace wrenlow::testing {

class CompressedAssetSet {
 public:
  CompressedAssetSet& add(std::string path, std::string_view content) {
    auto stream =
        codec::brotli_compress(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                               {.quality = 5, .window_bits = 16});
    return add_stream(std::move(path), std::move(*stream), content.size());
  }

  // An entry whose stream is given as is (for corrupt or truncated streams).
  CompressedAssetSet& add_stream(std::string path, std::vector<std::uint8_t> stream, std::size_t size,
                                 assets::Storage storage = assets::Storage::brotli) {
    paths_.push_back(std::move(path));
    streams_.push_back(std::move(stream));
    entries_.push_back({paths_.back(), streams_.back(), size, storage});
    return *this;
  }

  // An entry kept as it is, the way the build keeps files that barely compress.
  CompressedAssetSet& add_raw(std::string path, std::string_view content) {
    return add_stream(std::move(path), std::vector<std::uint8_t>(content.begin(), content.end()), content.size(),
                      assets::Storage::raw);
  }

  CompressedAssetSet& global_digest(std::string digest) {
    texts_.push_back(std::move(digest));
    globals_.push_back(texts_.back());
    return *this;
  }

  CompressedAssetSet& page_digests(std::string page, std::vector<std::string> digests) {
    texts_.push_back(std::move(page));
    const std::string_view page_view = texts_.back();
    auto& views = page_views_.emplace_back();
    for (std::string& d : digests) {
      texts_.push_back(std::move(d));
      views.push_back(texts_.back());
    }
    pages_.push_back({page_view, views});
    return *this;
  }

  const assets::AssetSet& set() {
    set_ = {entries_, globals_, pages_};
    return set_;
  }

 private:
  // Deques keep the addresses that the views and spans point to.
  std::deque<std::string> paths_;
  std::deque<std::vector<std::uint8_t>> streams_;
  std::deque<std::string> texts_;
  std::deque<std::vector<std::string_view>> page_views_;
  std::vector<assets::AssetEntry> entries_;
  std::vector<std::string_view> globals_;
  std::vector<assets::PageDigests> pages_;
  assets::AssetSet set_;
};

}  // namespace wrenlow::testing
