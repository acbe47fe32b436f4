/*
 * Builds the program's one configuration record from constants fixed at build time and hands it
 * out by reference. make_config assembles identity, the main window, the policy directives,
 * development paths, packaging icons and updater settings. app_config builds the record on first
 * call through a function-local static and returns that same object afterwards, so main_window and
 * content_security_policy read from it. render_policy turns directives into policy text, inserting
 * caller-given sources into script-src.
 */
#include "app_config.h"

#include "build_settings.h"
#include "default_window_icon.h"

namespace wrenlow::config {

// Stops the build if the identifier constant changes length.
static_assert(kIdentifier.size() == 22);
static_assert(generated::kDefaultWindowIconWidth == 16 && generated::kDefaultWindowIconHeight == 16,
              "the first image of icons/icon.ico must be the 16 x 16 one");

namespace {

WindowConfig make_main_window() {
  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 980;
  w.height = 760;
  w.min_width = 340;
  w.min_height = 120;
  w.center = true;
  return w;
}

std::vector<CspDirective> make_policy() {
  return {
      {"default-src", {"'self'"}},
      {"connect-src", {"'self'", "https:", build::kDevelopmentServiceOrigin}},
      {"img-src", {"'self'", "asset:", "data:", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"media-src", {"'self'", "blob:"}},
      {"worker-src", {"'self'", "blob:"}},
  };
}

AppConfig make_config() {
  AppConfig c;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;
  c.windows.push_back(make_main_window());
  c.content_security_policy = make_policy();
  c.development = {build::kDevelopmentServerUrl, "../dist"};
  c.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png",
                       "icons/icon.ico"};
  // One endpoint, built by update_endpoint, and "passive" as the Windows install mode.
  c.updater = {{update_endpoint()}, build::kUpdaterPublicKey, "passive"};
  return c;
}

}  // namespace

nlohmann::ordered_json UpdaterSettings::to_json() const {
  return {{"endpoints", endpoints}, {"pubkey", pubkey}, {"windows", {{"installMode", windows_install_mode}}}};
}

const AppConfig& app_config() {
  static const AppConfig config = make_config();
  return config;
}

// front() is the main window because make_config pushes only that one.
const WindowConfig& main_window() { return app_config().windows.front(); }

const PackageInfo& package_info() {
  static const PackageInfo info{kProductName, kSemanticVersion, {"Tessarine Ltd"}, "Wrenlow desktop gesture controller",
                                "wrenlow-desktop"};
  return info;
}

WindowIcon default_window_icon() {
  return {generated::kDefaultWindowIconWidth, generated::kDefaultWindowIconHeight,
          std::span<const std::uint8_t>(generated::kDefaultWindowIconRgba)};
}

std::string update_endpoint() {
  return std::string("https://") + build::kServiceBaseAddress + "/api/desktop/update";
}

// Directives are joined with "; " and each source follows a space: directives default-src 'self'
// and script-src 'self' with extra 'sha256-x' give "default-src 'self'; script-src 'self'
// 'sha256-x'". Without a script-src directive the extra sources are left out.
std::string render_policy(std::span<const CspDirective> directives, std::span<const std::string_view> extra_script_sources) {
  std::string text;
  for (const CspDirective& d : directives) {
    if (!text.empty()) text += "; ";
    text += d.name;
    for (const std::string& source : d.sources) {
      text += ' ';
      text += source;
    }
    if (d.name == "script-src") {
      for (std::string_view source : extra_script_sources) {
        text += ' ';
        text += source;
      }
    }
  }
  return text;
}

std::string content_security_policy() { return render_policy(app_config().content_security_policy); }

}  // namespace wrenlow::config
