#include <gtest/gtest.h>

#include <sodium.h>

#include <string>
#include <vector>

#include "app_config.h"
#include "build_settings.h"

namespace wrenlow::config {
namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(separator, start)) != std::string_view::npos; start = pos + 1) {
    parts.emplace_back(text.substr(start, pos - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::string base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return "<invalid base64>";
  }
  out.resize(length);
  return out;
}

TEST(AppConfig, namesTheProductAndItsVersion) {
  const AppConfig& c = app_config();
  EXPECT_EQ(c.product_name, "Wrenlow");
  EXPECT_EQ(c.version, "1.0.9");
  EXPECT_EQ(kSemanticVersion, (SemanticVersion{1, 0, 9}));
}

TEST(AppConfig, usesAReverseDomainIdentifierOf22CharactersWhoseSecondLabelIsTheCompany) {
  const std::string_view id = app_config().identifier;
  EXPECT_EQ(id.size(), 22u);
  const std::vector<std::string> labels = split(id, '.');
  ASSERT_EQ(labels.size(), 3u);
  for (const std::string& label : labels) {
    EXPECT_FALSE(label.empty());
    for (char ch : label) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) << id;
  }
  EXPECT_EQ(kCompanyName, labels[1]);
}

TEST(AppConfig, declaresOnlyTheMainWindowCentredAt980By760) {
  const AppConfig& c = app_config();
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = main_window();
  EXPECT_EQ(&w, &c.windows.front());
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Wrenlow");
  EXPECT_EQ(w.width, 980);
  EXPECT_EQ(w.height, 760);
  EXPECT_EQ(w.min_width, 340);
  EXPECT_EQ(w.min_height, 120);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.x.has_value());
  EXPECT_FALSE(w.y.has_value());
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.create);
  for (bool on : {w.resizable, w.maximizable, w.minimizable, w.closable, w.decorations, w.visible, w.focus, w.focusable,
                  w.drag_drop_enabled}) {
    EXPECT_TRUE(on);
  }
  for (bool off : {w.transparent, w.always_on_top, w.always_on_bottom, w.skip_taskbar, w.fullscreen, w.maximized,
                   w.incognito, w.zoom_hotkeys_enabled}) {
    EXPECT_FALSE(off);
  }
}

TEST(AppConfig, spellsThePolicyAsSevenDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(),
            std::string("default-src 'self'; connect-src 'self' https: ") + build::kDevelopmentServiceOrigin +
                "; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
                "script-src 'self' 'wasm-unsafe-eval'; media-src 'self' blob:; worker-src 'self' blob:");
  EXPECT_EQ(app_config().content_security_policy.size(), 7u);
}

TEST(AppConfig, letsTheLocalDevelopmentServicesRunOnTheirPorts) {
  EXPECT_EQ(std::string_view(build::kDevelopmentServiceOrigin), "http://127.0.0.1:3000");
  const DevelopmentSettings& dev = app_config().development;
  EXPECT_TRUE(dev.url.starts_with("http://"));
  EXPECT_NE(dev.url.find(":1420/"), std::string_view::npos) << dev.url;
  EXPECT_EQ(dev.frontend_dist, "../dist");
}

TEST(AppConfig, appendsExtraScriptSourcesAfterScriptSrcOwnSources) {
  const CspDirective directives[] = {{"default-src", {"'self'"}}, {"script-src", {"'self'"}}, {"img-src", {"data:"}}};
  const std::string_view extra[] = {"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(render_policy(directives, extra),
            "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; img-src data:");
  EXPECT_EQ(render_policy(directives), "default-src 'self'; script-src 'self'; img-src data:");
}

TEST(AppConfig, pointsTheUpdaterAtTheServiceOverHttps) {
  const UpdaterSettings& u = app_config().updater;
  EXPECT_EQ(u.endpoints,
            (std::vector<std::string>{std::string("https://") + build::kServiceBaseAddress + "/api/desktop/update"}));
  EXPECT_EQ(u.endpoints.front(), update_endpoint());
  EXPECT_EQ(u.windows_install_mode, "passive");
  EXPECT_EQ(u.to_json(),
            nlohmann::ordered_json::parse(R"({"endpoints": [")" + update_endpoint() + R"("], "pubkey": ")" + u.pubkey +
                                          R"(", "windows": {"installMode": "passive"}})"));
}

TEST(AppConfig, carriesAMinisignPublicKeyFileOfTwoLines) {
  const std::string& key = app_config().updater.pubkey;
  EXPECT_EQ(key, build::kUpdaterPublicKey);
  EXPECT_EQ(key.size(), 152u);
  const std::vector<std::string> lines = split(base64_decode(key), '\n');
  ASSERT_EQ(lines.size(), 3u) << "two lines, each ending in a newline";
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[0].size() + 1, 56u);  // with its newline
  EXPECT_EQ(lines[1].size(), 56u);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
  const std::string key_id = lines[0].substr(prefix.size());
  ASSERT_EQ(key_id.size(), 16u);

  // The key record: "Ed", the key id (little-endian), the 32-byte Ed25519 key.
  const std::string record = base64_decode(lines[1]);
  ASSERT_EQ(record.size(), 42u);
  EXPECT_EQ(record.substr(0, 2), "Ed");
  std::string id_hex;
  for (int i = 9; i >= 2; --i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(record[static_cast<std::size_t>(i)]));
    id_hex += hex;
  }
  EXPECT_EQ(id_hex, key_id);
}

TEST(AppConfig, describesThePackage) {
  const PackageInfo& p = package_info();
  EXPECT_EQ(p.name, "Wrenlow");
  EXPECT_EQ(p.version, (SemanticVersion{1, 0, 9}));
  EXPECT_EQ(p.authors, (std::vector<std::string_view>{"Tessarine Ltd"}));
  EXPECT_EQ(p.description, "Wrenlow desktop gesture controller");
  EXPECT_EQ(p.package_name, "wrenlow-desktop");
}

TEST(AppConfig, listsThePackagingIconsInOrder) {
  EXPECT_EQ(app_config().packaging_icons,
            (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                           "icons/icon.png", "icons/icon.ico"}));
}

TEST(AppConfig, holdsTheDefaultWindowIconAsSixteenBySixteenRgba) {
  const WindowIcon icon = default_window_icon();
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  auto pixel = [&](int x, int y) { return icon.rgba.subspan(static_cast<std::size_t>((y * 16 + x) * 4), 4); };
  // The mark is a blue rounded square: transparent corners, an opaque blue edge in R, G, B, A order.
  EXPECT_LT(pixel(0, 0)[3], 128);
  EXPECT_LT(pixel(15, 15)[3], 128);
  const auto edge = pixel(1, 8);
  EXPECT_EQ(edge[3], 255);
  EXPECT_GT(edge[2], edge[0] + 100) << "blue must outweigh red";
}

TEST(ConfigVersion, parsesOnlyThreeDottedNumbers) {
  struct Case {
    std::string_view text;
    std::optional<SemanticVersion> parsed;
  };
  const Case cases[] = {
      {"1.0.9", SemanticVersion{1, 0, 9}},
      {"10.20.30", SemanticVersion{10, 20, 30}},
      {"1.0", std::nullopt},
      {"1.0.9.1", std::nullopt},
      {"1..9", std::nullopt},
      {"v1.0.9", std::nullopt},
      {"1.0.9-beta", std::nullopt},
      {"", std::nullopt},
      {"1.0.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.parsed) << c.text;
}

}  // namespace
}  // namespace wrenlow::config
