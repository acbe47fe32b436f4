#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace wrenlow {

// The values the application keeps for its whole life, one per type (the tracking flag, the
// pending update, later the platform services). Filled on the main thread before the event loop
// starts and never changed afterwards, so reads from any thread need no lock; each value guards
// its own contents.
class ManagedState {
 public:
  // Constructs a T in place. Returns false (and constructs nothing) when a T is already managed.
  template <class T, class... Args>
  bool manage(Args&&... args) {
    auto [slot, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) return false;
    slot->second = std::make_shared<T>(std::forward<Args>(args)...);
    return true;
  }

  template <class T>
  [[nodiscard]] T* find() const {
    auto slot = values_.find(std::type_index(typeid(T)));
    return slot == values_.end() ? nullptr : static_cast<T*>(slot->second.get());
  }

  // The managed T. A missing value is a wiring fault of start-up, reported by throwing.
  template <class T>
  [[nodiscard]] T& get() const {
    if (T* value = find<T>()) return *value;
    throw std::logic_error(std::string("no managed value of type ") + typeid(T).name());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace wrenlow
