#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace wrenlow::updater {

// What the update service offers this platform (docs/update-manifest.md describes the layout).
struct UpdateManifest {
  std::string version;    // as the manifest gives it; a valid semantic version
  std::string url;        // the installer's HTTPS download address
  std::string signature;  // Base64 of the installer's minisign signature file
};

// Reads a manifest and picks the entry for `platform_key`. Errors say what is wrong with it.
Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform_key);

}  // namespace wrenlow::updater
