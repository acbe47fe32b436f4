#include "core/process_end.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace wrenlow {
namespace {

struct EndTasks {
  std::mutex lock;  // held from the first end_process until the process is gone
  std::vector<std::function<void()>> tasks;
};

EndTasks& end_tasks() {
  static EndTasks tasks;
  return tasks;
}

}  // namespace

void at_process_end(std::function<void()> task) {
  EndTasks& end = end_tasks();
  const std::lock_guard held(end.lock);
  end.tasks.push_back(std::move(task));
}

void end_process(int code) {
  EndTasks& end = end_tasks();
  end.lock.lock();  // a later caller stops here until the process has ended
  for (const auto& task : end.tasks) {
    try {
      if (task) task();
    } catch (...) {
      // Ending matters more than any one task.
    }
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace wrenlow
