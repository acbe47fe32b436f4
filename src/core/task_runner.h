#pragma once

#include <functional>

namespace wrenlow {

// The async run time: runs tasks off the UI thread. Commands that wait on the network use it so
// the event loop keeps serving the page meanwhile.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  // Starts `task` on a worker thread and returns at once; no handle is kept. Thread-safe.
  // The task must not let an exception escape; the runner drops one if it does.
  virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace wrenlow
