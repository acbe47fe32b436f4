// A small program built on the real update component and an App whose exit ends the program the
// way the shell's does: the request is posted to the main loop, which stops and returns the code.
// It checks the endpoint it is given, installs what it finds and prints what the page would see:
// the summary, then every channel message, one JSON text per line.
//
//   updater_install_probe ENDPOINT PUBLIC_KEY_BASE64 CA_FILE

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/event_channel.h"
#include "core/managed_state.h"
#include "core/worker_pool.h"
#include "shell/app.h"
#include "platform/linux/detached_installer_launcher.h"
#include "platform/linux/linux_platform.h"
#include "updater/check_for_update.h"
#include "updater/configured_settings.h"
#include "updater/curl_http_client.h"
#include "updater/install_update.h"

namespace {

using namespace wrenlow;

class LoopApp final : public App {
 public:
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    wake_.notify_one();
  }
  void exit(int code) override {
    post([this, code] { exit_code_ = code; });
  }
  bool emit_all(std::string_view, const nlohmann::ordered_json&) override { return true; }
  bool show_window(std::string_view) override { return true; }
  bool focus_window(std::string_view) override { return true; }
  bool send_channel(std::string_view, std::uint64_t, std::string message_json) override {
    post([message = std::move(message_json)] { std::cout << message << std::endl; });
    return true;
  }
  ManagedState& managed() override { return managed_; }
  TaskRunner& tasks() override { return workers_; }

  // Runs posted work on this thread until an exit is requested; returns its code.
  int run() {
    for (;;) {
      std::function<void()> next;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
      if (exit_code_) return *exit_code_;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
  ManagedState managed_;
  WorkerPool workers_{1};
};

class PageChannel final : public EventChannel {
 public:
  explicit PageChannel(App& app) : app_(app) {}
  bool send(const nlohmann::ordered_json& message) override { return app_.send_channel("main", 1, message.dump()); }

 private:
  App& app_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: updater_install_probe ENDPOINT PUBLIC_KEY_BASE64 CA_FILE\n";
    return 2;
  }
  updater::UpdateSettings settings = updater::configured_update_settings();
  settings.endpoint = argv[1];
  settings.public_key = argv[2];
  settings.trust.ca_file = argv[3];
  settings.platform_key = linux_system_names().update_target;

  LoopApp app;
  PendingUpdate pending;
  PageChannel channel(app);
  // The update commands run off the main loop, as the dispatcher runs them.
  std::thread worker([&] {
    updater::CurlHttpClient http;
    auto summary = updater::check_for_update(settings, http, pending);
    if (!summary || !*summary) {
      app.post([text = summary ? std::string("nothing newer") : summary.error()] {
        std::cout << "check: " << text << std::endl;
      });
      app.exit(3);
      return;
    }
    app.post([json = nlohmann::ordered_json(**summary).dump()] { std::cout << json << std::endl; });
    platform::DetachedInstallerLauncher launcher;
    Status installed = updater::install_update(pending, channel, {http, launcher, app});
    if (!installed) {
      app.post([text = installed.error()] { std::cout << "install: " << text << std::endl; });
      app.exit(4);
    }
  });
  const int code = app.run();
  worker.join();
  return code;
}
