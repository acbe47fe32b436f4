#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace wrenlow {

using Json = nlohmann::ordered_json;

// Answers one IPC call exactly once. Copies share the same one-shot slot, so whichever copy
// answers first wins and later answers are dropped. Thread-safe: an async command may answer
// from a worker thread; the transport behind `send` posts the reply to the UI thread itself.
class Resolver {
 public:
  using Send = std::function<void(Result<Json>)>;

  Resolver() = default;
  explicit Resolver(Send send);

  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string text) { answer(std::unexpected(std::move(text))); }
  void answer(Result<Json> result);
  [[nodiscard]] bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

// One page call as the shell delivers it.
struct Invocation {
  std::string name;      // command name as sent, never trimmed
  Json args;             // the page's object of named arguments
  Resolver resolver;     // answers the call
  std::string window;    // label of the calling window ("main", "mapper", ...)
};

}  // namespace wrenlow
