#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/event_name.h"
#include "fakes/manual_task_runner.h"
#include "shell/app.h"
#include "shell/tray_icon.h"
#include "lib/controller_state.h"
#include "updater/pending_update.h"

namespace wrenlow::testing {

// An App that records what the program asked of the shell. Posted work runs when the test calls
// run_posted(); windows are a plain list of labels.
class FakeApp final : public App {
 public:
  struct Emitted {
    std::string event;
    nlohmann::ordered_json payload;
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
  ~FakeApp() override {
    if (witness) witness("destroyed");
  }
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  // Thread-safe, as the real one: exit threads call it.
  void exit(int code) override {
    {
      std::lock_guard lock(exit_mutex_);
      exit_codes.push_back(code);
    }
    exit_requested_.notify_all();
    if (witness) witness("exit " + std::to_string(code));
  }
  bool emit_all(std::string_view event, const nlohmann::ordered_json& payload) override {
    calls.push_back("emit_all " + std::string(event));
    if (!is_valid_event_name(event)) return false;
    emitted.push_back({std::string(event), payload});
    return true;
  }
  bool show_window(std::string_view label) override {
    calls.push_back("show_window " + std::string(label));
    return has_window(label);
  }
  bool focus_window(std::string_view label) override {
    calls.push_back("focus_window " + std::string(label));
    return has_window(label);
  }
  bool send_channel(std::string_view window, std::uint64_t id, std::string message_json) override {
    channel_messages.push_back({std::string(window), id, nlohmann::ordered_json::parse(message_json)});
    return true;
  }
  ManagedState& managed() override { return managed_; }
  TaskRunner& tasks() override { return runner; }
  std::optional<shell::IconImage> default_window_icon() const override { return window_icon; }
  Result<void> add_tray_icon(shell::TrayIconOptions options) override {
    if (tray_failure) return fail(*tray_failure);
    tray_icons.push_back(std::move(options));
    return {};
  }

  // Waits until exit() has been asked `count` times in all; false when `timeout` passes first.
  bool wait_for_exits(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(exit_mutex_);
    return exit_requested_.wait_for(lock, timeout, [&] { return exit_codes.size() >= count; });
  }
  std::size_t exit_count() {
    std::lock_guard lock(exit_mutex_);
    return exit_codes.size();
  }

  void run_posted() {
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.erase(posted.begin());
      fn();
    }
  }

  // Told of every exit request and of the fake's end, from whichever thread they happen on, so a
  // test can see what happened after it let go of the fake. Thread-safe where exit() is.
  std::function<void(const std::string&)> witness;
  std::vector<std::string> windows{"main"};
  std::vector<std::function<void()>> posted;
  std::vector<int> exit_codes;  // read it after wait_for_exits() when exit threads may run
  // What the program asked of the windows and the pages, in order: "show_window main",
  // "focus_window main", "emit_all wrenlow://toggle".
  std::vector<std::string> calls;
  std::optional<shell::IconImage> window_icon = shell::IconImage{2, 2, std::vector<std::uint8_t>(16, 0x80)};
  std::optional<std::string> tray_failure;  // what add_tray_icon answers, when set
  std::vector<shell::TrayIconOptions> tray_icons;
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
  std::mutex exit_mutex_;
  std::condition_variable exit_requested_;
};

}  // namespace wrenlow::testing
