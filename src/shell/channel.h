#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/event_channel.h"
#include "shell/app.h"

namespace wrenlow {

// A channel the page created (web/shell/channel.ts) and passed as a command argument, bound to
// the window that made the call; the page numbers its channels from a random start, so a later
// page in that window never takes the messages. Messages keep their key order and arrive in the
// order sent.
class Channel final : public EventChannel {
 public:
  Channel(App& app, std::string window, std::uint64_t id) : app_(&app), window_(std::move(window)), id_(id) {}

  // Thread-safe. A page that has gone away simply never sees the message.
  bool send(const nlohmann::ordered_json& message) override { return app_->send_channel(window_, id_, message.dump()); }

  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] const std::string& window() const { return window_; }

 private:
  App* app_;
  std::string window_;
  std::uint64_t id_;
};

}  // namespace wrenlow
