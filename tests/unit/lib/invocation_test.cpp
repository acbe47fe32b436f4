#include "core/invocation.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

TEST(Resolver, answersOnceWhicheverCopyAnswersFirst) {
  int calls = 0;
  Result<Json> seen;
  Resolver resolver([&](Result<Json> r) {
    ++calls;
    seen = std::move(r);
  });
  Resolver copy = resolver;
  copy.reject("first");
  resolver.resolve(Json(1));
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(seen.has_value());
  EXPECT_EQ(seen.error(), "first");
  EXPECT_TRUE(resolver.answered());
}

}  // namespace
}  // namespace wrenlow
