#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/event_channel.h"

namespace wrenlow::testing {

// Keeps every message as its compact JSON text. With `deliver` false it refuses them all,
// like a channel whose page has gone.
class RecordingEventChannel final : public EventChannel {
 public:
  bool send(const nlohmann::ordered_json& message) override {
    std::lock_guard lock(mutex_);
    attempted.push_back(message.dump());
    return deliver;
  }

  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return attempted;
  }

  bool deliver = true;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> attempted;
};

}  // namespace wrenlow::testing
