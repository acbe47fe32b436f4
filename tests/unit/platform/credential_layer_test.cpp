/*
 * Tests for CredentialLayer, which owns a CredentialStore and sets up the store's default backend
 * on the first open_credential_entry call. The outcome of that single set-up is kept and reused by
 * every later open, whether it succeeded, failed or threw, and default_store_ready reports it.
 * Opening an entry only builds a service and user key; it performs none of the store's read, write
 * or delete operations.
 */
#include "platform/credential_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/memory_credential_store.h"

namespace wrenlow {
namespace {

using namespace std::chrono_literals;

// Eight threads open at once while the delay holds the first one inside set-up. An init_calls of 1
// shows that the others waited for that result instead of starting their own set-up.
TEST(CredentialLayer, runsTheSetUpOnceWhenFirstCallsRace) {
  auto owned = std::make_unique<MemoryCredentialStore>();
  MemoryCredentialStore& store = *owned;
  store.init_delay = 50ms;  // keeps the first caller inside the set-up while the others arrive
  CredentialLayer layer(std::move(owned));

  std::vector<int> opened(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < opened.size(); ++i)
    threads.emplace_back([&, i] { opened[i] = layer.open_credential_entry("svc", "user").has_value() ? 1 : 0; });
  for (auto& t : threads) t.join();

  EXPECT_EQ(store.init_calls, 1);
  EXPECT_EQ(opened, std::vector<int>(8, 1));
}

TEST(CredentialLayer, keepsASetUpFailureForEveryLaterOpenAndNeverReachesTheStore) {
  auto owned = std::make_unique<MemoryCredentialStore>();
  MemoryCredentialStore& store = *owned;
  store.init_failure = "no session bus";
  CredentialLayer layer(std::move(owned));

  auto first = layer.open_credential_entry("svc", "user");
  store.init_failure.reset();  // the store would work now, but the outcome is already fixed
  auto later = layer.open_credential_entry("svc", "user");

  for (const auto* opened : {&first, &later}) {
    ASSERT_FALSE(opened->has_value());
    // A set-up failure is reported as a general error, not as a missing entry. The open answer
    // carries kNoDefaultStoreMessage, while the store's own text is kept for default_store_ready.
    EXPECT_FALSE(opened->error().no_entry());
    EXPECT_EQ(opened->error().message, kNoDefaultStoreMessage);
  }
  EXPECT_EQ(store.init_calls, 1);
  EXPECT_EQ(store.operations, 0);
  ASSERT_FALSE(layer.default_store_ready());
  EXPECT_EQ(layer.default_store_ready().error(), "no session bus");
}

TEST(CredentialLayer, treatsASetUpThatThrowsAsAFailureThatStays) {
  struct ThrowingStore final : CredentialStore {
    explicit ThrowingStore(int& calls) : calls(calls) {}
    int& calls;
    // This store throws on every call, so a retry would show as calls of 2. The test expects the
    // exception to be recorded as a lasting failure after one call.
    Status init_default_credential_store() override {
      ++calls;
      throw std::runtime_error("backend exploded");
    }
    CredentialResult<std::string> read_secret(const CredentialKey&) override { return credential_no_entry(); }
    CredentialResult<void> write_secret(const CredentialKey&, std::string_view) override { return {}; }
    CredentialResult<void> delete_secret(const CredentialKey&) override { return {}; }
  };
  int calls = 0;
  CredentialLayer layer(std::make_unique<ThrowingStore>(calls));

  EXPECT_FALSE(layer.open_credential_entry("svc", "user").has_value());
  EXPECT_FALSE(layer.open_credential_entry("svc", "user").has_value());
  EXPECT_EQ(calls, 1);
}

TEST(CredentialLayer, opensEntriesWithoutTouchingWhatIsStored) {
  auto owned = std::make_unique<MemoryCredentialStore>();
  MemoryCredentialStore& store = *owned;
  CredentialLayer layer(std::move(owned));

  auto entry = layer.open_credential_entry("svc", "user");

  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->key().service, "svc");
  EXPECT_EQ(entry->key().user, "user");
  // Opening reaches none of the store's operations; it only fills in the key.
  EXPECT_EQ(store.operations, 0);
}

}  // namespace
}  // namespace wrenlow
