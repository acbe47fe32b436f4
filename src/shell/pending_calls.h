#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/invocation.h"

namespace wrenlow::shell {

// The page calls that wait for their answers, each with the `Reply` it goes back on (the web
// view's reply handle in the transport), filed by call id and by the calling window. When a
// window's page goes away (it navigated, reloaded or closed), its calls are dropped at once and
// their resolvers told, rather than kept, with whatever the reply holds on to, until a handler
// answers into a page that is no longer there. One thread only (the UI thread).
template <class Reply>
class PendingCalls {
 public:
  // Keeps `reply` for a call from the page of window `window`; returns the call's id.
  std::uint64_t add(std::string window, Reply reply) {
    const std::uint64_t id = next_id_++;
    calls_.emplace(id, Call{std::move(window), std::move(reply), {}});
    return id;
  }

  // Ties `resolver` to call `id`, so that dropping the call tells the resolver its caller has gone.
  void watch(std::uint64_t id, const Resolver& resolver) {
    if (auto found = calls_.find(id); found != calls_.end()) found->second.resolver = resolver.link();
  }

  // Takes out the reply of call `id`; nothing when the call was answered or dropped already.
  std::optional<Reply> take(std::uint64_t id) {
    auto found = calls_.find(id);
    if (found == calls_.end()) return std::nullopt;
    std::optional<Reply> reply(std::move(found->second.reply));
    calls_.erase(found);
    return reply;
  }

  // The page of `window` went away: drops its calls unanswered and marks their resolvers
  // abandoned. Returns how many calls were dropped.
  std::size_t drop_window(std::string_view window) {
    std::size_t dropped = 0;
    for (auto it = calls_.begin(); it != calls_.end();) {
      if (it->second.window != window) {
        ++it;
        continue;
      }
      it->second.resolver.abandon();
      it = calls_.erase(it);
      ++dropped;
    }
    return dropped;
  }

  [[nodiscard]] std::size_t size() const { return calls_.size(); }

 private:
  struct Call {
    std::string window;
    Reply reply;
    Resolver::Link resolver;
  };
  std::map<std::uint64_t, Call> calls_;
  std::uint64_t next_id_ = 1;
};

}  // namespace wrenlow::shell
