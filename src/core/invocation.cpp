/*
 * Gives each resolver a shared one-shot slot. `answer` and `Link::abandon` both claim it by
 * exchanging `used` to true, so whichever comes first wins and the other does nothing. Links hold
 * only a weak pointer and never keep a slot alive. `run_call_guarded` turns a throw from a command
 * body into a rejection through a copy of the resolver.
 */
#include "core/invocation.h"

#include <atomic>
#include <exception>

namespace wrenlow {

struct Resolver::Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> abandoned{false};
  Send send;
};

Resolver::Resolver(Send send) : slot_(std::make_shared<Slot>()) { slot_->send = std::move(send); }

void Resolver::answer(Result<Json> result) {
  // A default-constructed resolver has no slot, so it drops every answer and counts as answered.
  if (!slot_ || slot_->used.exchange(true)) return;
  if (slot_->send) slot_->send(std::move(result));
}

bool Resolver::answered() const { return !slot_ || slot_->used.load(); }

bool Resolver::abandoned() const { return slot_ && slot_->abandoned.load(); }

Resolver::Link Resolver::link() const { return Link(slot_); }

void Resolver::Link::abandon() const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  if (!slot || slot->used.exchange(true)) return;
  slot->abandoned = true;
}

void run_call_guarded(Invocation&& call, const std::function<void(Invocation&&)>& body) noexcept {
  // Copies taken first: the body consumes the call.
  Resolver resolver = call.resolver;
  const std::string name = call.name;
  try {
    body(std::move(call));
  } catch (const std::exception& error) {
    resolver.reject("Command " + name + " failed: " + error.what());
  } catch (...) {
    resolver.reject("Command " + name + " failed.");
  }
}

}  // namespace wrenlow
