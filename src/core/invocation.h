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
  class Link;

  Resolver() = default;
  explicit Resolver(Send send);

  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string text) { answer(std::unexpected(std::move(text))); }
  void answer(Result<Json> result);
  [[nodiscard]] bool answered() const;
  // True once the caller has gone (its page or window went away): no answer reaches anyone any
  // more, so a long body may stop early. answered() is true then as well.
  [[nodiscard]] bool abandoned() const;

  // A link that can tell this resolver its caller has gone, keeping none of its copies alive: a
  // call whose handler drops every copy unanswered must still be noticed as such.
  [[nodiscard]] Link link() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

class Resolver::Link {
 public:
  Link() = default;
  // Drops every later answer and marks the resolver abandoned, unless it has answered already.
  void abandon() const;

 private:
  friend class Resolver;
  explicit Link(std::weak_ptr<Slot> slot) : slot_(std::move(slot)) {}
  std::weak_ptr<Slot> slot_;
};

// One page call as the shell delivers it.
struct Invocation {
  std::string name;    // command name as sent, never trimmed
  Json args;           // the page's object of named arguments
  Resolver resolver;   // answers the call
  std::string window;  // label of the calling window ("main", "mapper", ...)
};

// The one place where a command that throws becomes an answer: runs `body` with `call` and, when
// it throws, rejects the call with "Command {name} failed: {what}" ("Command {name} failed." for
// a throw of another kind); an answer given before the throw stands. Every call runs inside it
// once: on the UI thread in the command router, and on a worker thread in the task of an
// asynchronous command, whose throws the router cannot see.
void run_call_guarded(Invocation&& call, const std::function<void(Invocation&&)>& body) noexcept;

}  // namespace wrenlow
