/*
 * Tests for Resolver, the one-shot answer object given to each command, and for run_call_guarded,
 * which turns a throwing command body into an answer. A Resolver wraps a callback, and its copies
 * and its Link all reach one shared answer state. The tests check that the callback fires at most
 * once, that abandoning suppresses later answers, and that a Link does not keep that state alive.
 */
#include "core/invocation.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace wrenlow {
namespace {

TEST(Resolver, answersOnceWhicheverCopyAnswersFirst) {
  int calls = 0;
  Result<Json> seen;
  Resolver resolver([&](Result<Json> r) {
    ++calls;
    seen = std::move(r);
  });
  // copy shares the answer state with resolver. The reject through copy therefore wins and the
  // later resolve through the original is dropped, so calls stays 1 and the error is "first".
  Resolver copy = resolver;
  copy.reject("first");
  resolver.resolve(Json(1));
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(seen.has_value());
  EXPECT_EQ(seen.error(), "first");
  EXPECT_TRUE(resolver.answered());
}

TEST(Resolver, abandonedThroughItsLinkDropsLaterAnswersButNotAnEarlierOne) {
  int sent = 0;
  Resolver resolver([&](Result<Json>) { ++sent; });
  const Resolver::Link link = resolver.link();
  // Abandoning before any answer makes the later resolve a no-op, yet the resolver still counts as
  // answered.
  link.abandon();
  resolver.resolve(Json(1));
  EXPECT_EQ(sent, 0);
  EXPECT_TRUE(resolver.abandoned());
  EXPECT_TRUE(resolver.answered());

  Resolver answered([&](Result<Json>) { ++sent; });
  answered.resolve(Json(2));
  // Abandoning after the answer went out changes nothing: sent stays 1 and abandoned() stays
  // false.
  answered.link().abandon();
  EXPECT_EQ(sent, 1);
  EXPECT_FALSE(answered.abandoned());

  // A link keeps no copy alive: once every copy is gone, abandoning is a no-op.
  Resolver::Link orphan;
  {
    Resolver gone([&](Result<Json>) { ++sent; });
    orphan = gone.link();
  }
  orphan.abandon();
  // A default-constructed Link refers to no state, so abandoning it does nothing.
  Resolver::Link().abandon();
  EXPECT_EQ(sent, 1);
}

TEST(RunCallGuarded, answersWhatTheBodyThrowsAndKeepsAnAnswerGivenBeforeTheThrow) {
  struct Case {
    const char* what;
    std::function<void(Invocation&&)> body;
    Result<Json> expected;
  };
  // The expected texts show two failure formats for a command named probe: "Command probe failed:
  // <what>" for a standard exception, and "Command probe failed." for any other thrown value.
  const std::vector<Case> cases = {
      {"an answer", [](Invocation&& call) { call.resolver.resolve("done"); }, Json("done")},
      {"a standard exception", [](Invocation&&) { throw std::runtime_error("boom"); },
       fail("Command probe failed: boom")},
      {"any other throw", [](Invocation&&) { throw 42; }, fail("Command probe failed.")},
      {"answered, then thrown",
       [](Invocation&& call) {
         call.resolver.reject("refused");
         throw std::logic_error("late fault");
       },
       fail("refused")},
      {"consumed the call, then thrown",
       [](Invocation&& call) {
         // Even after the body has moved the call away, the guard still gives one answer, built
         // from the exception.
         Invocation taken = std::move(call);
         throw std::runtime_error("after the move");
       },
       fail("Command probe failed: after the move")},
  };
  for (const Case& c : cases) {
    std::vector<Result<Json>> answers;
    run_call_guarded(
        Invocation{"probe", Json::object(), Resolver([&](Result<Json> r) { answers.push_back(r); }), "main"}, c.body);
    // Each case must produce exactly one answer. An answer given before a throw is kept, and the
    // throw adds none.
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers[0], c.expected) << c.what;
  }
}

}  // namespace
}  // namespace wrenlow
