// The table compiled into the program, against the front-end folder it was built from.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/digest.h"
#include "codec/page_scripts.h"
#include "shell/assets.h"

namespace wrenlow::assets {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = WRENLOW_DIST_DIR;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> decoded(std::string_view path) {
  const AssetEntry* entry = find(embedded_assets(), path);
  if (entry == nullptr) {
    ADD_FAILURE() << path << " is not in the table";
    return {};
  }
  auto bytes = read(*entry);
  if (!bytes) {
    ADD_FAILURE() << path << ": " << bytes.error();
    return {};
  }
  return *bytes;
}

std::string header(const Response& r, std::string_view name) {
  for (const auto& [key, value] : r.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(EmbeddedAssets, holdsEveryFileOfTheFrontEndFolderByteForByte) {
  ASSERT_TRUE(fs::is_directory(kDist)) << kDist;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + entry.path().lexically_relative(kDist).generic_string();
    on_disk.insert(path);
    EXPECT_EQ(decoded(path), read_file(entry.path())) << path;
  }
  std::set<std::string> in_table;
  for (const AssetEntry& entry : embedded_assets().entries) in_table.emplace(entry.path);
  EXPECT_EQ(in_table, on_disk);
}

TEST(EmbeddedAssets, carriesTheVisionFolderAndTheBrandImages) {
  for (std::string_view path :
       {"/index.html", "/brand/wrenlows-icon.png", "/brand/tessarine-wordmark.png", "/brand/tessarine-icon.png",
        "/brand/wrenlow-mark.svg", "/wrenlow-vision/asset-manifest.json", "/wrenlow-vision/README.md",
        "/wrenlow-vision/THIRD_PARTY_NOTICES.txt", "/wrenlow-vision/licenses/MEDIAPIPE_APACHE_2.0.txt",
        "/wrenlow-vision/models/face_landmarker.task", "/wrenlow-vision/models/hand_landmarker.task",
        "/wrenlow-vision/wasm/vision_wasm_internal.js", "/wrenlow-vision/wasm/vision_wasm_internal.wasm",
        "/wrenlow-vision/wasm/vision_wasm_nosimd_internal.js", "/wrenlow-vision/wasm/vision_wasm_nosimd_internal.wasm",
        "/wrenlow-vision/wasm/vision_wasm_module_internal.js",
        "/wrenlow-vision/wasm/vision_wasm_module_internal.wasm"}) {
    EXPECT_NE(find(embedded_assets(), path), nullptr) << path;
  }
}

TEST(EmbeddedAssets, describesTheModelsItCarriesInTheManifest) {
  const std::vector<std::uint8_t> text = decoded("/wrenlow-vision/asset-manifest.json");
  const nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(text.begin(), text.end());
  EXPECT_NE(manifest.at("package").get<std::string>().find("1.0.1"), std::string::npos);
  ASSERT_EQ(manifest.at("models").size(), 2u);
  for (const char* name : {"face_landmarker.task", "hand_landmarker.task"}) {
    const nlohmann::ordered_json& model = manifest.at("models").at(name);
    const std::vector<std::uint8_t> bytes = decoded(std::string("/wrenlow-vision/models/") + name);
    EXPECT_EQ(model.at("bytes").get<std::size_t>(), bytes.size()) << name;
    EXPECT_EQ(model.at("sha256").get<std::string>(), codec::to_hex(codec::sha256(bytes))) << name;
    EXPECT_TRUE(model.at("source").get<std::string>().starts_with("https://")) << name;
  }
}

// The models barely compress and are read on every start of tracking: they are kept as they are,
// the runtime (a quarter of its size as Brotli) compressed.
TEST(EmbeddedAssets, keepsTheModelsAsTheyAreAndCompressesTheRuntime) {
  struct Case {
    std::string_view path;
    Storage storage;
  };
  const Case cases[] = {
      {"/wrenlow-vision/models/face_landmarker.task", Storage::raw},
      {"/wrenlow-vision/models/hand_landmarker.task", Storage::raw},
      {"/wrenlow-vision/wasm/vision_wasm_internal.wasm", Storage::brotli},
      {"/index.html", Storage::brotli},
  };
  for (const Case& c : cases) {
    const AssetEntry* entry = find(embedded_assets(), c.path);
    ASSERT_NE(entry, nullptr) << c.path;
    EXPECT_EQ(entry->storage, c.storage) << c.path;
    if (c.storage == Storage::raw) {
      EXPECT_EQ(entry->stored.size(), entry->size) << c.path;
    } else {
      EXPECT_LT(entry->stored.size() * 2, entry->size) << c.path;
    }
  }
}

TEST(EmbeddedAssets, servesTheRuntimeAsWebAssembly) {
  const Response r = serve(embedded_assets(), "/wrenlow-vision/wasm/vision_wasm_internal.wasm");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), "application/wasm");
  EXPECT_EQ(r.body.size(), fs::file_size(kDist / "wrenlow-vision/wasm/vision_wasm_internal.wasm"));
  ASSERT_GE(r.body.size(), 4u);
  EXPECT_EQ(std::string(r.body.begin(), r.body.begin() + 4), std::string("\0asm", 4));
}

TEST(EmbeddedAssets, allowsThePageScriptByItsDigestFirst) {
  const std::vector<std::uint8_t> page = decoded("/index.html");
  const codec::PageScripts scripts =
      codec::scan_page_scripts(std::string_view(reinterpret_cast<const char*>(page.data()), page.size()));
  std::string script_path;
  for (const std::string& source : scripts.sources) {
    script_path = codec::assets_script_path(source);
    if (!script_path.empty()) break;
  }
  ASSERT_FALSE(script_path.empty()) << "index.html loads no script from /assets/";

  const std::string digest = codec::csp_hash_source(decoded(script_path));
  ASSERT_FALSE(embedded_assets().global_script_digests.empty());
  EXPECT_EQ(embedded_assets().global_script_digests.front(), digest);

  const Response r = serve(embedded_assets(), "/?mapper=1");
  EXPECT_EQ(header(r, "Content-Type"), "text/html");
  EXPECT_NE(header(r, "Content-Security-Policy").find("script-src 'self' 'wasm-unsafe-eval' " + digest),
            std::string::npos)
      << header(r, "Content-Security-Policy");
  EXPECT_EQ(r.body, page);
}

}  // namespace
}  // namespace wrenlow::assets
