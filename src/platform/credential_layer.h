#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/credential_store.h"

namespace wrenlow {

// Display text of the store error when the one-time set-up of the default store failed.
inline constexpr std::string_view kNoDefaultStoreMessage =
    "No default store has been set, so cannot search or create entries";

// A handle on one credential of the default store. Only CredentialLayer hands them out, and only
// once the default store is ready; opening touches nothing stored.
class CredentialEntry {
 public:
  [[nodiscard]] const CredentialKey& key() const { return key_; }

 private:
  friend class CredentialLayer;
  explicit CredentialEntry(CredentialKey key) : key_(std::move(key)) {}
  CredentialKey key_;
};

// The credential layer the commands use: owns the store and the once-flag of the default-store
// set-up, and passes entry operations to the store. The program creates exactly one per process
// (managed state, registered in run),
// so `default_store_ready` is computed once and a failure stays until the program restarts.
// Thread-safe: concurrent first calls run the set-up once and the others wait for its outcome.
class CredentialLayer {
 public:
  explicit CredentialLayer(std::unique_ptr<CredentialStore> store) : store_(std::move(store)) {}
  CredentialLayer(const CredentialLayer&) = delete;
  CredentialLayer& operator=(const CredentialLayer&) = delete;

  [[nodiscard]] CredentialResult<CredentialEntry> open_credential_entry(std::string_view service,
                                                                        std::string_view user);
  [[nodiscard]] CredentialResult<std::string> credential_read_secret(const CredentialEntry& entry);
  [[nodiscard]] CredentialResult<void> credential_write_secret(const CredentialEntry& entry, std::string_view secret);
  [[nodiscard]] CredentialResult<void> credential_delete(const CredentialEntry& entry);

  // The outcome of the one-time set-up, computing it on the first call. The error holds the
  // backend's own reason (for diagnostics); callers show kNoDefaultStoreMessage instead.
  [[nodiscard]] const Status& default_store_ready();

 private:
  void init_default_store_once();

  std::unique_ptr<CredentialStore> store_;
  std::once_flag ready_once_;
  Status ready_;
};

}  // namespace wrenlow
