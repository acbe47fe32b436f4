/*
 * Runs tasks on a fixed set of threads fed from one locked deque. spawn pushes a task and wakes
 * one worker, and each worker loops taking from the front. The destructor sets stopping_, clears
 * the queue and wakes all workers. Each worker then exits after its current task, so the threads
 * can be joined.
 */
#include "core/worker_pool.h"

#include <cstdio>
#include <exception>

namespace wrenlow {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Checked before taking a task, so no task starts once stopping has begun; spawn refuses new
      // ones from then on.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "wrenlow: a background task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "wrenlow: a background task failed\n");
    }
  }
}

}  // namespace wrenlow
