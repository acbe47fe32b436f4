#include "core/invocation.h"

#include <atomic>

namespace wrenlow {

struct Resolver::Slot {
  std::atomic<bool> used{false};
  Send send;
};

Resolver::Resolver(Send send) : slot_(std::make_shared<Slot>()) { slot_->send = std::move(send); }

void Resolver::answer(Result<Json> result) {
  if (!slot_ || slot_->used.exchange(true)) return;
  if (slot_->send) slot_->send(std::move(result));
}

bool Resolver::answered() const { return !slot_ || slot_->used.load(); }

}  // namespace wrenlow
