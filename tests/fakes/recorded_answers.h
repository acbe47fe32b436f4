#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/invocation.h"

namespace wrenlow::testing {

// Records every answer the calls it resolves receive.
struct RecordedAnswers {
  std::vector<Result<Json>> received;

  Resolver resolver() {
    return Resolver([this](Result<Json> r) { received.push_back(std::move(r)); });
  }
  // The one answer of the one call made; fails the test when there is not exactly one.
  [[nodiscard]] const Result<Json>& only() const {
    EXPECT_EQ(received.size(), 1u);
    return received.front();
  }
};

}  // namespace wrenlow::testing
