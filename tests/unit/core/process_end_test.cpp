#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "core/process_end.h"

namespace wrenlow {
namespace {

// The end tasks and the end itself happen in a child process of the test.
class ProcessEnd : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProcessEnd, runsEveryTaskInOrderEvenPastOneThatFailsThenEndsWithTheCode) {
  EXPECT_EXIT(
      {
        at_process_end([] { std::fputs("first;", stderr); });
        at_process_end([] { throw std::runtime_error("a task that fails"); });
        at_process_end([] { std::fputs("second;", stderr); });
        end_process(7);
      },
      ::testing::ExitedWithCode(7), "^first;second;$");
}

}  // namespace
}  // namespace wrenlow
