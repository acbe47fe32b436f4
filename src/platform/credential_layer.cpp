#include "platform/credential_layer.h"

#include <cstdio>
#include <exception>

namespace wrenlow {

const Status& CredentialLayer::default_store_ready() {
  std::call_once(ready_once_, [this] { init_default_store_once(); });
  return ready_;
}

void CredentialLayer::init_default_store_once() {
  // An exception must not leave the flag unset (call_once would retry on the next call), so it
  // becomes a failure like any other.
  try {
    ready_ = store_->init_default_credential_store();
  } catch (const std::exception& e) {
    ready_ = fail(e.what());
  } catch (...) {
    ready_ = fail("unexpected failure");
  }
  if (!ready_) std::fprintf(stderr, "wrenlow: credential store set-up failed: %s\n", ready_.error().c_str());
}

CredentialResult<CredentialEntry> CredentialLayer::open_credential_entry(std::string_view service,
                                                                         std::string_view user) {
  if (!default_store_ready()) return credential_failure(std::string(kNoDefaultStoreMessage));
  return CredentialEntry(CredentialKey{std::string(service), std::string(user)});
}

CredentialResult<std::string> CredentialLayer::credential_read_secret(const CredentialEntry& entry) {
  return store_->read_secret(entry.key());
}

CredentialResult<void> CredentialLayer::credential_write_secret(const CredentialEntry& entry, std::string_view secret) {
  return store_->write_secret(entry.key(), secret);
}

CredentialResult<void> CredentialLayer::credential_delete(const CredentialEntry& entry) {
  return store_->delete_secret(entry.key());
}

}  // namespace wrenlow
