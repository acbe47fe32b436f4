#pragma once

#include <chrono>
#include <memory>

#include "platform/credential_store.h"

namespace wrenlow {

// The credential store on the freedesktop Secret Service (GNOME Keyring, KWallet's bridge,
// KeePassXC...) through libsecret's synchronous D-Bus calls. Entries are items of the default
// collection with the attributes `service` and `user`, labelled "<user>.<service>"; the secret
// travels over the encrypted session libsecret negotiates (where the service offers one). It
// talks to the service directly, never through libsecret's file backend, so nothing is ever kept
// in a file of our own as a fallback.
//
// Not thread-safe beyond the set-up, which CredentialLayer serialises; the commands run on the
// UI thread.
class SecretServiceStore final : public CredentialStore {
 public:
  // Longest wait for the service to answer at set-up, D-Bus activation included: a bus whose
  // service never starts must not block the caller for the bus's own 25 s activation limit.
  static constexpr std::chrono::milliseconds kDefaultReachTimeout{5000};

  explicit SecretServiceStore(std::chrono::milliseconds reach_timeout = kDefaultReachTimeout);
  ~SecretServiceStore() override;
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  [[nodiscard]] Status init_default_credential_store() override;
  [[nodiscard]] CredentialResult<std::string> read_secret(const CredentialKey& key) override;
  [[nodiscard]] CredentialResult<void> write_secret(const CredentialKey& key, std::string_view secret) override;
  [[nodiscard]] CredentialResult<void> delete_secret(const CredentialKey& key) override;

 private:
  struct Impl;  // keeps libsecret and GLib types out of this header
  std::unique_ptr<Impl> impl_;
};

}  // namespace wrenlow
