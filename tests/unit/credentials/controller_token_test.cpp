#include "lib/credentials/controller_token.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fakes/memory_credential_store.h"

namespace wrenlow {
namespace {

const std::string kApp(kControllerTokenService);
const std::string kPrefix(CONTROLLER_TOKEN_PREFIX);
const std::string kUnavailable =
    "Secure credential store unavailable: No default store has been set, so cannot search or create entries";
const std::string kInvalid = "Invalid Wrenlow controller credential.";

// A token of exactly `bytes` bytes that starts with the prefix.
std::string token_of(std::size_t bytes, char fill = 'a') {
  std::string token = kPrefix;
  token.resize(bytes, fill);
  return token;
}

std::string flip_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

class ControllerTokenCommands : public testing::Test {
 protected:
  [[nodiscard]] std::optional<std::string> stored() const { return store.stored(kApp, "controller-token"); }

  std::unique_ptr<MemoryCredentialStore> owned_store = std::make_unique<MemoryCredentialStore>();
  MemoryCredentialStore& store = *owned_store;  // bound before the layer takes ownership
  CredentialLayer layer{std::move(owned_store)};
};

TEST(ControllerTokenForm, prefixIsEightAsciiCharactersWithLetters) {
  // The case test below needs a prefix whose case can differ.
  ASSERT_EQ(kPrefix.size(), 8u);
  EXPECT_NE(flip_case(kPrefix), kPrefix);
}

struct FormCase {
  const char* name;
  std::string value;
  bool accepted;
};

class TokenForm : public ControllerTokenCommands, public testing::WithParamInterface<FormCase> {};

TEST_P(TokenForm, acceptsOnlyEightTo256BytesBehindTheExactPrefix) {
  const FormCase& c = GetParam();
  const std::string previous = token_of(40, 'p');
  ASSERT_TRUE(secure_set_controller_token(layer, previous));

  auto answer = secure_set_controller_token(layer, c.value);

  if (c.accepted) {
    ASSERT_TRUE(answer.has_value()) << answer.error();
    auto read = secure_get_controller_token(layer);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(), c.value);
  } else {
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), kInvalid);
    EXPECT_EQ(stored(), previous);
  }
}

std::string multibyte_token(std::size_t bytes) {
  std::string token = kPrefix;
  while (token.size() + 2 <= bytes) token += "\xc3\xa9";  // "é", two bytes each
  return token;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenForm,
    testing::Values(FormCase{"empty", "", false}, FormCase{"sevenBytes", kPrefix.substr(0, 7), false},
                    FormCase{"prefixAlone", kPrefix, true}, FormCase{"bytes256", token_of(256), true},
                    FormCase{"bytes257", token_of(257), false},
                    FormCase{"prefixInOtherCase", flip_case(kPrefix) + "abcdefghijkl", false},
                    FormCase{"prefixNotAtStart", " " + token_of(20), false},
                    FormCase{"prefixMissing", std::string(20, 'x'), false},
                    // Limits count bytes, not characters: 8 + 124 two-byte characters is 256 bytes.
                    FormCase{"multibyte256Bytes", multibyte_token(256), true},
                    FormCase{"multibyte258Bytes", multibyte_token(256) + "\xc3\xa9", false},
                    // Stored, these could never be read back as the same text.
                    FormCase{"nulInside", kPrefix + std::string("abc\0def", 7), false},
                    FormCase{"controlCharacter", kPrefix + "abc\x1b[0m", false},
                    FormCase{"invalidUtf8", kPrefix + "abc\xff\xfe", false}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(ControllerTokenCommands, refusesAMalformedTokenBeforeTheStoreIsSetUp) {
  auto answer = secure_set_controller_token(layer, "short");

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kInvalid);
  EXPECT_EQ(store.init_calls, 0);
  EXPECT_EQ(store.operations, 0);
}

TEST_F(ControllerTokenCommands, readsAndDeletesNullBeforeAnythingIsStored) {
  auto read = secure_get_controller_token(layer);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->has_value());

  EXPECT_TRUE(secure_delete_controller_token(layer).has_value());
  EXPECT_TRUE(secure_delete_controller_token(layer).has_value());
}

TEST_F(ControllerTokenCommands, storingTwiceKeepsTheSecondTokenUnderTheControllerEntry) {
  ASSERT_TRUE(secure_set_controller_token(layer, token_of(30, 'a')));
  ASSERT_TRUE(secure_set_controller_token(layer, token_of(30, 'b')));

  auto read = secure_get_controller_token(layer);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->value(), token_of(30, 'b'));
  EXPECT_EQ(store.entries.size(), 1u);
  EXPECT_EQ(stored(), token_of(30, 'b'));
}

TEST_F(ControllerTokenCommands, deleteRemovesTheTokenSoReadAnswersNull) {
  ASSERT_TRUE(secure_set_controller_token(layer, token_of(30)));

  ASSERT_TRUE(secure_delete_controller_token(layer));

  auto read = secure_get_controller_token(layer);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->has_value());
  EXPECT_FALSE(stored().has_value());
}

TEST_F(ControllerTokenCommands, aStoreThatCannotBeSetUpMakesEveryCommandUnavailableForGood) {
  store.init_failure = "Secret Service unreachable";
  const std::string token = token_of(40);
  testing::internal::CaptureStderr();

  for (int round = 0; round < 2; ++round) {
    auto read = secure_get_controller_token(layer);
    auto write = secure_set_controller_token(layer, token);
    auto remove = secure_delete_controller_token(layer);
    auto malformed = secure_set_controller_token(layer, "wrong");

    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), kUnavailable);
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error(), kUnavailable);
    ASSERT_FALSE(remove.has_value());
    EXPECT_EQ(remove.error(), kUnavailable);
    ASSERT_FALSE(malformed.has_value());
    EXPECT_EQ(malformed.error(), kInvalid);
    store.init_failure.reset();  // a store that recovers later changes nothing in this process
  }

  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find(token), std::string::npos);
  EXPECT_EQ(store.init_calls, 1);
  EXPECT_EQ(store.operations, 0);
}

struct FailureCase {
  const char* name;
  std::function<Status(CredentialLayer&)> command;
  std::optional<std::string> MemoryCredentialStore::*failure;
  std::string expected;
};

class StoreOperationFailure : public ControllerTokenCommands, public testing::WithParamInterface<FailureCase> {};

TEST_P(StoreOperationFailure, answersTheCommandsTextWithTheStoreErrorAndKeepsTheToken) {
  const FailureCase& c = GetParam();
  const std::string previous = token_of(40, 'p');
  ASSERT_TRUE(secure_set_controller_token(layer, previous));
  store.*c.failure = "the collection is locked";

  auto answer = c.command(layer);

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), c.expected);
  EXPECT_EQ(answer.error().find(kPrefix), std::string::npos);
  EXPECT_EQ(stored(), previous);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreOperationFailure,
    testing::Values(FailureCase{"read",
                                [](CredentialLayer& l) -> Status {
                                  auto read = secure_get_controller_token(l);
                                  if (!read) return fail(read.error());
                                  return {};
                                },
                                &MemoryCredentialStore::read_failure,
                                "Could not read Wrenlow credential: the collection is locked"},
                    FailureCase{"write",
                                [](CredentialLayer& l) { return secure_set_controller_token(l, token_of(50, 'n')); },
                                &MemoryCredentialStore::write_failure,
                                "Could not save Wrenlow credential securely: the collection is locked"},
                    FailureCase{"remove", [](CredentialLayer& l) { return secure_delete_controller_token(l); },
                                &MemoryCredentialStore::delete_failure,
                                "Could not remove Wrenlow credential: the collection is locked"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wrenlow
