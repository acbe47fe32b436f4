#pragma once

// Brotli (RFC 7932) streams of the embedded front-end files: compressed by the build tool,
// decompressed by the asset server on every request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"

namespace wrenlow::codec {

// Quality 0..11 and window bits 10..24 as the encoder defines them.
struct BrotliSettings {
  int quality = 7;
  int window_bits = 24;
};

// One Brotli stream holding all of `input`.
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> input, BrotliSettings settings = {});

// Decodes one complete stream. When `expected_size` is given, any other decoded size is an error,
// and the output never grows past it. A truncated stream or trailing bytes are errors.
Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream,
                                                    std::optional<std::size_t> expected_size = std::nullopt);

}  // namespace wrenlow::codec
