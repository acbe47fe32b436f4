#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "updater/http_client.h"

namespace wrenlow::updater {

// One available update as the last successful check found it, with everything its download,
// verification and installer start need: the checker's settings are copied in.
struct UpdateRecord {
  std::string version;                   // offered, as the manifest gives it
  std::string current_version;           // the running program's
  std::string download_url;              // HTTPS address of the installer
  std::string signature;                 // Base64 of the installer's minisign signature file
  std::vector<HttpHeader> headers;       // extra request headers (none in this program)
  std::chrono::milliseconds timeout{0};  // the check's: the download's bound on connecting and on stalls
  std::string public_key;                // Base64 of the minisign public key file the installer must verify against
  std::string install_mode;              // how the installer runs: "passive"
  TrustStore trust;
};

}  // namespace wrenlow::updater

namespace wrenlow {

// Managed state: the pending update until install_update takes it out.
struct PendingUpdate {
  Guarded<std::optional<updater::UpdateRecord>> slot;
};

}  // namespace wrenlow
