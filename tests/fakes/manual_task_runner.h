#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "core/task_runner.h"

namespace wrenlow::testing {

// Keeps spawned tasks until the test runs them, so a test can look between spawn and completion.
class ManualTaskRunner final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { queue_.push_back(std::move(task)); }

  [[nodiscard]] std::size_t pending() const { return queue_.size(); }

  // Runs every queued task (and any they spawn) on the calling thread.
  void run_all() {
    while (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      task();
    }
  }

 private:
  std::deque<std::function<void()>> queue_;
};

}  // namespace wrenlow::testing
