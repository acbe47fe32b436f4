/*
 * Unit tests for three host helpers: the event-name check, the per-type state registry and the
 * worker pool. Each test builds its own objects, so no state is shared between tests. The pool
 * tests use a promise to learn which thread ran a task, and to hold the pool's destruction until a
 * task is known to be running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/event_name.h"
#include "core/managed_state.h"
#include "core/worker_pool.h"

namespace wrenlow {
namespace {

TEST(EventName, acceptsTheProgramsEventNamesAndRefusesOthers) {
  for (const char* name : {"wrenlow://toggle", "wrenlow://prepare-exit", "a", "tauri_like:event/name-1"})
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  // Refused names include the empty one, and names with a space, a non-ASCII letter, a dot, a
  // newline or angle brackets. The accepted list shows that colons, slashes, hyphens and
  // underscores pass.
  for (const char* name : {"", "wrenlow://toggle now", "wrenlow://é", "a.b", "x\n", "<script>"})
    EXPECT_FALSE(is_valid_event_name(name)) << name;
}

// Counter has no default constructor, so manage<Counter>(1) must forward its argument to the
// explicit constructor.
struct Counter {
  explicit Counter(int start) : value(start) {}
  int value;
};

TEST(ManagedState, keepsOneValuePerTypeAndRefusesASecond) {
  ManagedState state;
  EXPECT_TRUE(state.manage<Counter>(1));
  EXPECT_FALSE(state.manage<Counter>(2));
  EXPECT_EQ(state.get<Counter>().value, 1);
  // get and find reach the same stored object. For a type that was never managed, find gives
  // nullptr while get throws std::logic_error.
  EXPECT_EQ(&state.get<Counter>(), state.find<Counter>());
  EXPECT_EQ(state.find<std::string>(), nullptr);
  EXPECT_THROW((void)state.get<std::string>(), std::logic_error);
}

TEST(WorkerPool, runsTasksOffTheCallingThreadAndSurvivesAThrowingTask) {
  WorkerPool pool(2);
  pool.spawn([] { throw std::runtime_error("task fault"); });
  std::promise<std::thread::id> ran_on;
  pool.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
  auto future = ran_on.get_future();
  // The bounded wait keeps a broken pool from hanging the test. The thread-id check then shows the
  // task ran off the calling thread, even though the task before it threw.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(WorkerPool, letsARunningTaskFinishWhenDestroyed) {
  std::atomic<bool> finished{false};
  std::promise<void> started;
  {
    WorkerPool pool(1);
    pool.spawn([&] {
      started.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
    // Waiting on started makes sure the task is running, not just queued, when the pool leaves
    // scope. The check after the block can then show that destruction waits for it.
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace wrenlow
