#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace wrenlow {

// A value behind an ordinary mutex that is marked poisoned when a holder throws while holding it,
// so later users can tell that the value may be half-updated. `with` runs fn under the lock and
// returns false (without running fn) once the guard is poisoned.
template <class T>
class Guarded {
 public:
  explicit Guarded(T initial = T{}) : value_(std::move(initial)) {}

  template <class Fn>
  bool with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      std::forward<Fn>(fn)(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

  [[nodiscard]] bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace wrenlow
