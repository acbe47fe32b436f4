#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "updater/http_client.h"
#include "updater/pending_update.h"
#include "updater/semver.h"

namespace wrenlow::updater {

// Every request of a check and of the download it leads to must finish within this bound.
inline constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(15);

// The largest manifest the checker reads; the service's manifests are a few hundred bytes.
inline constexpr std::size_t kMaxManifestBytes = 1 << 20;

// What an update checker is built from. The update commands fill it from the program's
// configuration; tests fill it with their own server's address, key and certificate authority.
struct UpdateSettings {
  std::string endpoint;         // the update endpoint, an absolute HTTPS address
  std::string public_key;       // Base64 of the minisign public key file that signs installers
  std::string install_mode;     // how installers run: "passive", "basicUi" or "quiet"
  std::string current_version;  // the running program's version
  TrustStore trust;             // empty in the product: the system's certificate authorities
  std::string platform_key{};   // this build's entry in the manifest, from the platform's factory
};

// The user-agent of every updater request: the program and its version.
std::string updater_user_agent(std::string_view current_version);

class UpdateChecker;

// Collects a checker's settings; starts from the configured ones and lets the caller override
// the key, the endpoints and the time-out.
class UpdateCheckerBuilder {
 public:
  UpdateCheckerBuilder(const UpdateSettings& configured, HttpClient& http);

  void set_public_key(std::string key);
  // Replaces the endpoint list; refuses an empty list or any address that is not HTTPS.
  Status set_endpoints(std::vector<std::string> endpoints);
  void set_timeout(std::chrono::milliseconds timeout);

  Result<UpdateChecker> build() const;

 private:
  HttpClient& http_;
  UpdateSettings settings_;
  std::vector<std::string> endpoints_;
  std::chrono::milliseconds timeout_ = kRequestTimeout;
};

// Asks the update service whether something newer than the running version is offered.
class UpdateChecker {
 public:
  // An update record when the service offers a greater version for this platform; nothing when it
  // answers 204 or offers the running version or an older one; an error otherwise.
  Result<std::optional<UpdateRecord>> check() const;

 private:
  friend class UpdateCheckerBuilder;
  UpdateChecker(HttpClient& http, UpdateSettings settings, std::vector<std::string> endpoints,
                std::chrono::milliseconds timeout, SemanticVersion current);

  Result<std::optional<UpdateRecord>> check_endpoint(const std::string& endpoint) const;

  HttpClient* http_;
  UpdateSettings settings_;
  std::vector<std::string> endpoints_;
  std::chrono::milliseconds timeout_;
  SemanticVersion current_;
};

}  // namespace wrenlow::updater
