/*
 * Compresses a whole buffer into one Brotli stream and decodes one stream back into a buffer,
 * through the library's streaming calls. Compression runs FINISH operations in a loop, growing the
 * output only when it fills; decompression loops on the decoder's result, growing only when no
 * expected size was given. Each function holds its encoder or decoder state in a unique_ptr whose
 * deleter destroys the instance on every return path. Failures come back as Result errors carrying
 * a message.
 */
#include "codec/brotli_codec.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace wrenlow::codec {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};

}  // namespace

Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> input, BrotliSettings settings) {
  // Settings are checked against the library limits before any state is created, so an
  // out-of-range value fails with a message instead of reaching the encoder.
  if (settings.quality < BROTLI_MIN_QUALITY || settings.quality > BROTLI_MAX_QUALITY) {
    return fail("Brotli quality must lie between 0 and 11.");
  }
  if (settings.window_bits < BROTLI_MIN_WINDOW_BITS || settings.window_bits > BROTLI_MAX_WINDOW_BITS) {
    return fail("Brotli window bits must lie between 10 and 24.");
  }
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  if (!encoder) return fail("The Brotli encoder could not be created.");
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(settings.quality));
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(settings.window_bits));
  // The size hint is capped at 1 << 30 so it fits the 32-bit parameter whatever the input size.
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT,
                            static_cast<std::uint32_t>(std::min<std::size_t>(input.size(), 1u << 30)));

  // Starting at the library's worst-case bound normally lets one pass finish; the bound is 0 when
  // it cannot be computed, hence the fallback.
  std::vector<std::uint8_t> output(BrotliEncoderMaxCompressedSize(input.size()));
  if (output.empty()) output.resize(input.size() + 1024);  // the bound overflowed; grow below as needed
  std::size_t available_in = input.size();
  const std::uint8_t* next_in = input.data();
  std::size_t written = 0;
  while (true) {
    // Doubles only when the last call filled the buffer, so the encoder always has room to make
    // progress.
    if (written == output.size()) output.resize(output.size() * 2);
    std::size_t available_out = output.size() - written;
    std::uint8_t* next_out = output.data() + written;
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     &next_out, nullptr)) {
      return fail("Brotli compression failed.");
    }
    // Derived from next_out, which the library advanced; the pointers are rebuilt every pass
    // because a resize may move the buffer.
    written = static_cast<std::size_t>(next_out - output.data());
    if (BrotliEncoderIsFinished(encoder.get())) break;
  }
  output.resize(written);
  return output;
}

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream,
                                                    std::optional<std::size_t> expected_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("The Brotli decoder could not be created.");

  std::vector<std::uint8_t> output;
  // With a known size the buffer is exact: one spare byte reveals a stream that decodes to more.
  output.resize(expected_size ? *expected_size + 1 : std::max<std::size_t>(stream.size() * 4, 4096));
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  while (true) {
    std::size_t available_out = output.size() - written;
    std::uint8_t* next_out = output.data() + written;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = static_cast<std::size_t>(next_out - output.data());
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // With an expected size the buffer is never grown, so needing room beyond expected_size + 1
      // bytes is reported at once.
      if (expected_size) return fail("The Brotli stream decodes to more bytes than expected.");
      output.resize(output.size() * 2);
      continue;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("The Brotli stream is truncated.");
    return fail(std::string("The Brotli stream is corrupt: ") +
                BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())) + ".");
  }
  // Input left over after the stream ended means extra bytes follow it.
  if (available_in != 0) return fail("The Brotli stream has trailing bytes.");
  if (expected_size && written != *expected_size)
    return fail("The Brotli stream decodes to fewer bytes than expected.");
  output.resize(written);
  return output;
}

}  // namespace wrenlow::codec
