#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"

namespace wrenlow {

// Identifies one credential: the owning service (the application identifier) and the user.
struct CredentialKey {
  std::string service;
  std::string user;
};

// A failure of the credential store. `NoEntry` is told apart from every other failure because
// reading and deleting treat a missing credential as an ordinary outcome.
struct CredentialError {
  enum class Kind { NoEntry, Failed };
  Kind kind = Kind::Failed;
  std::string message;  // the store's display text; never contains the secret

  [[nodiscard]] bool no_entry() const { return kind == Kind::NoEntry; }
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

inline std::unexpected<CredentialError> credential_failure(std::string message) {
  return std::unexpected(CredentialError{CredentialError::Kind::Failed, std::move(message)});
}
inline std::unexpected<CredentialError> credential_no_entry() {
  return std::unexpected(CredentialError{CredentialError::Kind::NoEntry, "No matching entry found in secure storage"});
}

// The OS credential store, one backend per platform. Callers go through CredentialLayer, which
// runs the one-time set-up before any read, write or delete reaches the backend.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Makes this store usable as the process's default store (reachable, with somewhere to keep
  // new entries). Called once per process by CredentialLayer; the failure text is diagnostic only.
  [[nodiscard]] virtual Status init_default_credential_store() = 0;

  // The secret as text, or the no-entry outcome when the credential does not exist.
  [[nodiscard]] virtual CredentialResult<std::string> read_secret(const CredentialKey& key) = 0;
  // Creates or replaces the credential.
  [[nodiscard]] virtual CredentialResult<void> write_secret(const CredentialKey& key, std::string_view secret) = 0;
  // Removes the credential, or the no-entry outcome when it does not exist.
  [[nodiscard]] virtual CredentialResult<void> delete_secret(const CredentialKey& key) = 0;
};

}  // namespace wrenlow
