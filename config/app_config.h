#pragma once

// The program's configuration record: identity, the declared window, the page security policy,
// development settings, packaging icons, updater settings, package information and the default
// window icon. Everything here is fixed when the program is built; nothing is read from disk.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wrenlow::config {

inline constexpr std::string_view kProductName = "Wrenlow";
inline constexpr std::string_view kVersion = "1.0.9";
// Reverse-domain name of 22 characters; the credential entry's service name is built from it.
inline constexpr std::string_view kIdentifier = "com.tessarine.wrenlows";
// The version block's company name: the identifier's second label.
inline constexpr std::string_view kCompanyName = "tessarine";

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses "major.minor.patch" (digits only); nullopt for anything else.
constexpr std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int index = 0;
  bool digit_seen = false;
  for (char ch : text) {
    if (ch == '.') {
      if (!digit_seen || ++index > 2) return std::nullopt;
      digit_seen = false;
    } else if (ch >= '0' && ch <= '9') {
      if (parts[index] > 100000) return std::nullopt;
      parts[index] = parts[index] * 10 + (ch - '0');
      digit_seen = true;
    } else {
      return std::nullopt;
    }
  }
  if (index != 2 || !digit_seen) return std::nullopt;
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

inline constexpr SemanticVersion kSemanticVersion = *parse_semantic_version(kVersion);

// One window the shell creates at start. Sizes are logical pixels.
struct WindowConfig {
  std::string_view label;
  std::string_view url;  // an application page served from the embedded assets
  std::string_view title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool fullscreen = false;
  bool maximized = false;
  bool incognito = false;  // storage persists between runs: calibrations and the installation id live there
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
};

// One directive of the content security policy: its name and its sources, in order.
struct CspDirective {
  std::string_view name;
  std::vector<std::string> sources;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the two-line minisign public key file
  std::string windows_install_mode;
  // The plug-in's settings object: {"endpoints": [...], "pubkey": "...", "windows": {"installMode": ...}}.
  [[nodiscard]] nlohmann::ordered_json to_json() const;
};

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::vector<std::string_view> authors;
  std::string_view description;
  std::string_view package_name;
};

// Raw RGBA pixels, row by row from the top, 4 bytes per pixel.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct DevelopmentSettings {
  std::string_view url;              // the local development server (port 1420)
  std::string_view frontend_dist;    // relative to the configuration folder
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::vector<WindowConfig> windows;  // only `main`; the mapper window is created at run time
  std::vector<CspDirective> content_security_policy;
  DevelopmentSettings development;
  std::vector<std::string_view> packaging_icons;
  UpdaterSettings updater;
  bool freeze_prototype = false;
  bool asset_protocol = false;
};

// The record, built once on first use (thread-safe) and never changed afterwards.
const AppConfig& app_config();

// The window labelled "main".
const WindowConfig& main_window();

const PackageInfo& package_info();

// The first image of icons/icon.ico, decoded when the program was built: 16 × 16 RGBA.
WindowIcon default_window_icon();

// The update endpoint: "https://" + the service base address + "/api/desktop/update".
std::string update_endpoint();

// Renders a policy as one text: "name source source; name source ...". Extra sources are
// appended to script-src after its own (the asset set's script digests).
std::string render_policy(std::span<const CspDirective> directives,
                          std::span<const std::string_view> extra_script_sources = {});

// The configured policy as text, without digests.
std::string content_security_policy();

}  // namespace wrenlow::config
