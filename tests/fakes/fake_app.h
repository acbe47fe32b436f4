#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/manual_task_runner.h"
#include "lib/controller_state.h"
#include "lib/event_name.h"
#include "shell/app.h"
#include "updater/pending_update.h"

namespace wrenlow::testing {

// An App that records what the program asked of the shell. Posted work runs when the test calls
// run_posted(); windows are a plain list of labels.
class FakeApp final : public App {
 public:
  struct Emitted {
    std::string event;
    nlohmann::json payload;
  };
  struct ChannelMessage {
    std::string window;
    std::uint64_t id;
    nlohmann::ordered_json message;
  };

  // With both managed states registered, as start-up leaves the app.
  FakeApp() {
    managed_.manage<ControllerState>();
    managed_.manage<PendingUpdate>();
  }
  struct Bare {};
  // Without any managed state, to check how a wiring fault is reported.
  explicit FakeApp(Bare) {}

  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  void exit(int code) override { exit_codes.push_back(code); }
  bool emit_all(std::string_view event, const nlohmann::json& payload) override {
    if (!is_valid_event_name(event)) return false;
    emitted.push_back({std::string(event), payload});
    return true;
  }
  bool show_window(std::string_view label) override { return has_window(label); }
  bool focus_window(std::string_view label) override { return has_window(label); }
  bool send_channel(std::string_view window, std::uint64_t id, std::string message_json) override {
    channel_messages.push_back({std::string(window), id, nlohmann::ordered_json::parse(message_json)});
    return true;
  }
  ManagedState& managed() override { return managed_; }
  TaskRunner& tasks() override { return runner; }

  void run_posted() {
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.erase(posted.begin());
      fn();
    }
  }

  std::vector<std::string> windows{"main"};
  std::vector<std::function<void()>> posted;
  std::vector<int> exit_codes;
  std::vector<Emitted> emitted;
  std::vector<ChannelMessage> channel_messages;
  ManualTaskRunner runner;

 private:
  bool has_window(std::string_view label) const {
    for (const auto& w : windows)
      if (w == label) return true;
    return false;
  }
  ManagedState managed_;
};

}  // namespace wrenlow::testing
