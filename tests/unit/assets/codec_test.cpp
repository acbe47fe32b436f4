/*
 * Tests the codec helpers without any asset table. These are Brotli compression and decompression,
 * with and without a known output size; SHA-256 with its hex, base64 and policy hash-source forms;
 * and the page scanner that finds script sources and inline bodies and maps sources to table
 * paths. The codec calls return expected-style results, which the tests check with ASSERT_TRUE or
 * EXPECT_FALSE and read through * and error().
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/brotli_codec.h"
#include "codec/digest.h"
#include "codec/page_scripts.h"

namespace wrenlow::codec {
namespace {

// Turns readable text into the byte vectors the codec calls take.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The fixed seed 42 makes the noise identical on every run, so a failure repeats; each byte keeps
// the low eight bits of one generator output.
std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::mt19937 gen(42);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// Rows cover empty input, 1 MiB of noise, 5 MiB of one byte, and the lowest and highest quality
// and window settings the encoder accepts.
TEST(BrotliCodec, roundTripsEveryKindOfInput) {
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> input;
    BrotliSettings settings;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"short text", bytes_of("<!doctype html><title>Wrenlow</title>"), {}},
      {"incompressible", random_bytes(1 << 20), {}},
      {"repetitive", std::vector<std::uint8_t>(5 << 20, 0x41), {}},
      {"fastest", random_bytes(70000), {.quality = 0, .window_bits = 10}},
      {"smallest", bytes_of(std::string(20000, 'a') + "tail"), {.quality = 11, .window_bits = 24}},
  };
  for (const Case& c : cases) {
    auto stream = brotli_compress(c.input, c.settings);
    ASSERT_TRUE(stream) << c.name << ": " << stream.error();
    // Each stream is decoded twice, once told its exact size and once not, so both decompress
    // paths must reproduce the input.
    auto known = brotli_decompress(*stream, c.input.size());
    ASSERT_TRUE(known) << c.name << ": " << known.error();
    EXPECT_EQ(*known, c.input) << c.name;
    auto unknown = brotli_decompress(*stream);
    ASSERT_TRUE(unknown) << c.name << ": " << unknown.error();
    EXPECT_EQ(*unknown, c.input) << c.name;
  }
}

// 4 MiB of zeros must shrink below 1000 bytes with default settings.
TEST(BrotliCodec, compressesRepetitiveFilesStrongly) {
  const std::vector<std::uint8_t> input(4 << 20, 0x00);
  auto stream = brotli_compress(input);
  ASSERT_TRUE(stream);
  EXPECT_LT(stream->size(), 1000u);
}

// A stream passes only if it is complete, has nothing after it and decodes to exactly the recorded
// size. Dropping two bytes, adding one zero byte and giving a size one off must each fail, as must
// plain text and an empty stream, even with size zero.
TEST(BrotliCodec, refusesStreamsThatAreNotOneWholeStreamOfTheRecordedSize) {
  const auto input = bytes_of(std::string(5000, 'x') + "end of file");
  const auto stream = *brotli_compress(input);
  auto with_trailer = stream;
  with_trailer.push_back(0);
  const std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 2);

  EXPECT_FALSE(brotli_decompress(truncated, input.size()));
  EXPECT_FALSE(brotli_decompress(truncated));
  EXPECT_FALSE(brotli_decompress(with_trailer, input.size()));
  EXPECT_FALSE(brotli_decompress(stream, input.size() - 1));
  EXPECT_FALSE(brotli_decompress(stream, input.size() + 1));
  EXPECT_FALSE(brotli_decompress(bytes_of("not brotli at all, just text")));
  EXPECT_FALSE(brotli_decompress({}, 0));
}

// Quality 12 and -1 and window bits 25 and 9 are refused, just outside the 0 to 11 and 10 to 24
// values the round-trip test uses as extremes.
TEST(BrotliCodec, refusesSettingsOutsideTheEncoderRange) {
  const auto input = bytes_of("abc");
  EXPECT_FALSE(brotli_compress(input, {.quality = 12, .window_bits = 24}));
  EXPECT_FALSE(brotli_compress(input, {.quality = -1, .window_bits = 24}));
  EXPECT_FALSE(brotli_compress(input, {.quality = 5, .window_bits = 25}));
  EXPECT_FALSE(brotli_compress(input, {.quality = 5, .window_bits = 9}));
}

TEST(Digest, matchesTheStandardSha256Vectors) {
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A hash source is the base64 of the SHA-256 digest with a sha256- prefix, in single quotes; the
// to_base64 rows check one- and two-character padding and empty input.
TEST(Digest, writesPolicyHashSourcesInPaddedStandardBase64) {
  EXPECT_EQ(csp_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(to_base64(bytes_of("ab")), "YWI=");
  EXPECT_EQ(to_base64(bytes_of("a")), "YQ==");
  EXPECT_EQ(to_base64({}), "");
}

// The page holds traps: a commented-out script, a modulepreload link, upper-case tags,
// single-quoted and unquoted src, a '>' inside an attribute value, a <scripts> tag and a closing
// tag with a space before '>'. Only real script elements count, kept in page order.
TEST(PageScripts, findsScriptSourcesAndInlineBodiesInPageOrder) {
  const std::string html = R"(<!doctype html>
<html lang="en"><head>
  <!-- <script src="/assets/commented-out.js"></script> -->
  <script type="module" crossorigin src="/assets/index-Di-Aaokx.js"></script>
  <link rel="modulepreload" href="/assets/vendor.js">
  <SCRIPT SRC='./assets/second.js' defer></SCRIPT>
  <script src=assets/third.js></script>
  <script data-x="a>b">window.flag = 1;</script>
  <scripts>not a script</scripts>
  <script type="module">import "/x.js";</script >
</head><body></body></html>)";
  const PageScripts scripts = scan_page_scripts(html);
  EXPECT_EQ(scripts.sources,
            (std::vector<std::string>{"/assets/index-Di-Aaokx.js", "./assets/second.js", "assets/third.js"}));
  EXPECT_EQ(scripts.inline_scripts, (std::vector<std::string>{"window.flag = 1;", "import \"/x.js\";"}));
}

TEST(PageScripts, findsNothingInAPageWithoutScripts) {
  // An unfinished <script start tag at the very end of the input yields nothing.
  const PageScripts scripts = scan_page_scripts("<html><body><p>no script here</p><script");
  EXPECT_TRUE(scripts.sources.empty());
  EXPECT_TRUE(scripts.inline_scripts.empty());
}

// Only sources under the assets folder map to a table path, gaining a leading slash and losing any
// query; the bare folder, other folders and other hosts give an empty string.
TEST(PageScripts, mapsSourcesUnderTheAssetsFolderToTablePaths) {
  struct Case {
    std::string_view source;
    std::string_view path;
  };
  const Case cases[] = {
      {"/assets/index-Di-Aaokx.js", "/assets/index-Di-Aaokx.js"},
      {"./assets/index.js", "/assets/index.js"},
      {"assets/index.js", "/assets/index.js"},
      {"/assets/index.js?v=3", "/assets/index.js"},
      {"/assets/", ""},
      {"/vendor/index.js", ""},
      {"https://cdn.example/assets/index.js", ""},
      {"//cdn.example/assets/index.js", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(assets_script_path(c.source), c.path) << c.source;
}

}  // namespace
}  // namespace wrenlow::codec
