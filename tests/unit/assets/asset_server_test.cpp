/*
 * Tests the embedded asset server through the free functions resolve, serve, content_type and
 * find. Each test builds a CompressedAssetSet fake table and passes its set() to them. The tests
 * expect requests to resolve to table paths with the query and fragment dropped, and anything
 * unmatched to fall back to /index.html. Answers are checked for status, body bytes, Content-Type
 * and, for HTML only, a Content-Security-Policy built from the table's digests. A broken entry
 * must give a 500 with a plain-text message, and a table with no start page must give a 404.
 */
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "fakes/compressed_asset_set.h"
#include "shell/assets.h"

namespace wrenlow::assets {
namespace {

using testing::CompressedAssetSet;

// Body of /index.html, compared against both direct start-page answers and fallback answers.
constexpr std::string_view kStartPage = "<!doctype html><title>Wrenlow</title>";

// Copies the answer's bytes into a string so they compare against literals and print readably on
// failure.
std::string body_text(const Response& r) { return std::string(r.bytes().begin(), r.bytes().end()); }

// Matches keys exactly, including case, and returns the marker "<absent>" for a missing header so
// absence shows up as an ordinary string mismatch.
std::string header(const Response& r, std::string_view name) {
  for (const auto& [key, value] : r.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

// The start page gets a global digest and no page digests, so HTML answers from this table carry a
// policy with no page-specific hashes.
CompressedAssetSet sample_files() {
  CompressedAssetSet files;
  files.add("/index.html", kStartPage)
      .add("/about.html", "<p>about</p>")
      .add("/docs/index.html", "<p>docs</p>")
      .add("/assets/index-Ab12Cd34.js", "console.log('page')")
      .add("/brand/tessarine-icon.png", "\x89PNG maker icon")
      .add("/wrenlow-vision/asset-manifest.json", "{}")
      .global_digest("'sha256-page'")
      .page_digests("/index.html", {});
  return files;
}

// One request and the path, or content type, expected for it; both table-driven tests reuse it.
struct Lookup {
  std::string_view request;
  std::string_view served;
};

// Rows cover: an optional leading slash, empty and bare-slash requests, cut queries and fragments,
// extensionless names served as .html or folder index pages, and unknown paths, even under the
// models folder, falling back to /index.html.
TEST(AssetServer, resolvesPathsAndFallsBackToTheStartPage) {
  CompressedAssetSet files = sample_files();
  const Lookup cases[] = {
      {"/", "/index.html"},
      {"/?mapper=1", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"", "/index.html"},
      {"/missing.js", "/index.html"},
      {"/wrenlow-vision/models/absent.task", "/index.html"},
      {"/brand/tessarine-icon.png", "/brand/tessarine-icon.png"},
      {"/brand/tessarine-icon.png?v=2#top", "/brand/tessarine-icon.png"},
      {"/about", "/about.html"},
      {"/about?x=1", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/docs#part", "/docs/index.html"},
      {"/assets/index-Ab12Cd34.js", "/assets/index-Ab12Cd34.js"},
  };
  for (const Lookup& c : cases) {
    const AssetEntry* entry = resolve(files.set(), c.request);
    // ASSERT rather than EXPECT, since the next line dereferences entry.
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_EQ(entry->path, c.served) << "request " << c.request;
  }
}

TEST(AssetServer, answersTheStartPageForTheMapperAddress) {
  CompressedAssetSet files = sample_files();
  const Response r = serve(files.set(), "/?mapper=1");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.mime, "text/html");
  EXPECT_EQ(body_text(r), kStartPage);
}

TEST(AssetServer, answersAFileNoPageUsesWithItsOwnBytes) {
  CompressedAssetSet files = sample_files();
  const Response r = serve(files.set(), "/brand/tessarine-icon.png");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_text(r), "\x89PNG maker icon");
  EXPECT_EQ(header(r, "Content-Type"), "image/png");
}

// content_type looks only at the path string, so no table is needed; the upper-case row shows the
// extension match ignores case.
TEST(AssetServer, choosesTheContentTypeByExtension) {
  const Lookup cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-Di-Aaokx.js", "text/javascript"},
      {"/assets/index-DDn1J43O.css", "text/css"},
      {"/wrenlow-vision/asset-manifest.json", "application/json"},
      {"/brand/wrenlow-mark.svg", "image/svg+xml"},
      {"/wrenlow-vision/wasm/vision_wasm_internal.wasm", "application/wasm"},
      {"/brand/wrenlows-icon.png", "image/png"},
      {"/BRAND/UPPER.PNG", "image/png"},
      {"/wrenlow-vision/models/face_landmarker.task", "application/octet-stream"},
      {"/wrenlow-vision/README.md", "text/plain; charset=utf-8"},
      {"/wrenlow-vision/THIRD_PARTY_NOTICES.txt", "text/plain; charset=utf-8"},
      {"/wrenlow-vision/licenses/MEDIAPIPE_APACHE_2.0.txt", "text/plain; charset=utf-8"},
      {"/unknown.bin", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
  };
  for (const Lookup& c : cases) EXPECT_EQ(content_type(c.request), c.served) << c.request;
}

// script-src lists the global digests in the order they were added, then the page's own; /other
// resolves to /other.html and so also gets 'sha256-inline='.
TEST(AssetServer, putsTheDigestsIntoTheScriptSourcesOfHtmlAnswers) {
  CompressedAssetSet files;
  files.add("/index.html", kStartPage)
      .add("/other.html", "<p>other</p>")
      .global_digest("'sha256-pageScript='")
      .global_digest("'sha256-second='")
      .page_digests("/index.html", {})
      .page_digests("/other.html", {"'sha256-inline='"});
  // connect-src includes the build's development service origin, so the expected policy is
  // assembled from that constant.
  const std::string origin = build::kDevelopmentServiceOrigin;

  EXPECT_EQ(header(serve(files.set(), "/"), "Content-Security-Policy"),
            "default-src 'self'; connect-src 'self' https: " + origin +
                "; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
                "script-src 'self' 'wasm-unsafe-eval' 'sha256-pageScript=' 'sha256-second='; "
                "media-src 'self' blob:; worker-src 'self' blob:");
  EXPECT_EQ(header(serve(files.set(), "/other"), "Content-Security-Policy"),
            "default-src 'self'; connect-src 'self' https: " + origin +
                "; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
                "script-src 'self' 'wasm-unsafe-eval' 'sha256-pageScript=' 'sha256-second=' 'sha256-inline='; "
                "media-src 'self' blob:; worker-src 'self' blob:");
}

TEST(AssetServer, givesNoPolicyToFilesThatAreNotPages) {
  CompressedAssetSet files = sample_files();
  const Response r = serve(files.set(), "/assets/index-Ab12Cd34.js");
  EXPECT_EQ(header(r, "Content-Type"), "text/javascript");
  EXPECT_EQ(header(r, "Content-Security-Policy"), "<absent>");
  // Content-Type must be the only header, so any extra one fails here.
  EXPECT_EQ(r.headers.size(), 1u);
}

// Each case stores a stream that cannot decode to exactly its recorded size: garbage, half a
// stream, a size one too small or five too large, or no bytes at all.
TEST(AssetServer, answersACorruptStreamWithAClearServerError) {
  const std::string good = "<p>fine</p>";
  auto stream = *codec::brotli_compress(std::span(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
  auto truncated =
      std::vector<std::uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));

  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> stream;
    std::size_t size;
  };
  const Case cases[] = {
      {"garbage", {0xff, 0xff, 0xff, 0xff, 0x00, 0x13}, 10},
      {"truncated", truncated, good.size()},
      {"longer than recorded", stream, good.size() - 1},
      {"shorter than recorded", stream, good.size() + 5},
      {"empty", {}, good.size()},
  };
  for (const Case& c : cases) {
    CompressedAssetSet files;
    files.add_stream("/index.html", c.stream, c.size);
    const Response r = serve(files.set(), "/");
    EXPECT_EQ(r.status, 500) << c.name;
    EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8") << c.name;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "<absent>") << c.name;
    // Only the prefix is fixed; the rest of the message varies by case.
    EXPECT_TRUE(body_text(r).starts_with("Wrenlow could not read its embedded file /index.html: ")) << body_text(r);
  }
}

// A raw entry is served with no decompression; the two passes check that a repeated request still
// gets the same bytes.
TEST(AssetServer, servesAFileKeptAsItIsByteForByte) {
  constexpr char kModel[] = "TFL3\0\x01weights\xff";  // bytes of every value, a zero among them
  // The literal holds a zero byte, so the length is given explicitly; minus one drops the
  // terminator.
  const std::string model(kModel, sizeof kModel - 1);
  CompressedAssetSet files;
  files.add("/index.html", kStartPage).add_raw("/wrenlow-vision/models/hand_landmarker.task", model);
  for (int i = 0; i < 2; ++i) {
    const Response r = serve(files.set(), "/wrenlow-vision/models/hand_landmarker.task");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(body_text(r), model);
    // Served from the table's own bytes, not from a copy.
    EXPECT_EQ(r.bytes().data(), find(files.set(), "/wrenlow-vision/models/hand_landmarker.task")->stored.data());
    EXPECT_EQ(header(r, "Content-Type"), "application/octet-stream");
  }
}

// Both a size one short and one over must fail, and the message must give the stored length (7,
// for "weights") and the recorded size.
TEST(AssetServer, answersAFileKeptAsItIsWhoseLengthIsNotItsSizeWithAServerError) {
  const std::string model = "weights";
  for (const std::size_t size : {model.size() - 1, model.size() + 1}) {
    CompressedAssetSet files;
    files.add("/index.html", kStartPage)
        .add_stream("/m.task", std::vector<std::uint8_t>(model.begin(), model.end()), size, Storage::raw);
    const Response r = serve(files.set(), "/m.task");
    EXPECT_EQ(r.status, 500) << size;
    EXPECT_EQ(body_text(r),
              "Wrenlow could not read its embedded file /m.task: The file's stored bytes are 7 long, not " +
                  std::to_string(size) + ".");
  }
}

// With no /index.html to fall back on, an unknown path gets a 404.
TEST(AssetServer, answersNotFoundWhenTheTableHasNoStartPage) {
  CompressedAssetSet files;
  files.add("/assets/app.js", "x");
  const Response r = serve(files.set(), "/missing");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
}

// The extra 17 bytes keep the size off a round number; ASSERT on the size stops the test before
// megabytes of mismatched text are compared.
TEST(AssetServer, servesAMultiMegabyteFileWholeOnRepeatedRequests) {
  const std::string big(3 * 1024 * 1024 + 17, 'w');
  CompressedAssetSet files;
  files.add("/index.html", kStartPage).add("/big.wasm", big);
  for (int i = 0; i < 2; ++i) {
    const Response r = serve(files.set(), "/big.wasm");
    ASSERT_EQ(r.body.size(), big.size());
    EXPECT_EQ(body_text(r), big);
    EXPECT_EQ(r.mime, "application/wasm");
  }
}

}  // namespace
}  // namespace wrenlow::assets
