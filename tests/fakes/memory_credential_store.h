#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/credential_store.h"

namespace wrenlow {

// An in-memory credential store. Tests can make the set-up or the next operations fail, and
// read what is stored to check that a refused call left it alone.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Status init_default_credential_store() override {
    ++init_calls;
    if (init_delay.count() > 0) std::this_thread::sleep_for(init_delay);
    if (init_failure) return fail(*init_failure);
    return {};
  }

  CredentialResult<std::string> read_secret(const CredentialKey& key) override {
    ++operations;
    if (read_failure) return credential_failure(*read_failure);
    auto it = entries.find(std::pair(key.service, key.user));
    if (it == entries.end()) return credential_no_entry();
    return it->second;
  }

  CredentialResult<void> write_secret(const CredentialKey& key, std::string_view secret) override {
    ++operations;
    if (write_failure) return credential_failure(*write_failure);
    entries[std::pair(key.service, key.user)] = std::string(secret);
    return {};
  }

  CredentialResult<void> delete_secret(const CredentialKey& key) override {
    ++operations;
    if (delete_failure) return credential_failure(*delete_failure);
    if (entries.erase(std::pair(key.service, key.user)) == 0) return credential_no_entry();
    return {};
  }

  [[nodiscard]] std::optional<std::string> stored(const std::string& service, const std::string& user) const {
    auto it = entries.find(std::pair(service, user));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string> init_failure;
  std::optional<std::string> read_failure;
  std::optional<std::string> write_failure;
  std::optional<std::string> delete_failure;
  std::chrono::milliseconds init_delay{0};

  std::atomic<int> init_calls{0};
  int operations = 0;  // read, write and delete calls that reached the store
  std::map<std::pair<std::string, std::string>, std::string> entries;
};

}  // namespace wrenlow
