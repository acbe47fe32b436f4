#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "core/managed_state.h"
#include "core/worker_pool.h"
#include "gtk/gio_single_instance.h"
#include "gtk/gtk_handles.h"
#include "gtk/gtk_window_host.h"
#include "gtk/webkit_ipc_transport.h"
#include "gtk/webkit_window_registry.h"
#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/command_router.h"
#include "shell/event_listeners.h"
#include "shell/page_recovery.h"
#include "shell/plugin.h"
#include "shell/tray_icon.h"

namespace wrenlow::shell {

// The running desktop application on GTK 3 and WebKitGTK: the App the program's code sees.
class DesktopApp final : public ShellApp {
 public:
  DesktopApp(ManagedState managed, std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks, CommandRouter router,
             const AppContext& context, LaunchOptions options);
  ~DesktopApp() override;
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Builds the web context and the plug-ins, runs the loop until exit; the exit code or the
  // error that stopped the application. Main thread.
  Result<int> run() override;

  void post(std::function<void()> fn) override;
  void exit(int code) override;
  bool emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool show_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool send_channel(std::string_view window, std::uint64_t id, std::string message_json) override;
  ManagedState& managed() override { return managed_; }
  TaskRunner& tasks() override { return tasks_; }
  [[nodiscard]] std::optional<IconImage> default_window_icon() const override;
  Result<void> add_tray_icon(TrayIconOptions options) override;

  // Creates a window with the application's web context and bridge. UI thread.
  Result<WebWindow*> create_window(const config::WindowConfig& config);
  [[nodiscard]] WindowRegistry& windows() { return windows_; }
  // Asks the window to close as its close button does: the window-event hook may refuse. UI thread.
  void request_close(std::string_view label);

 private:
  Result<void> build();
  void on_ready();
  void watch_end_signals();
  void end_requested();
  void stop_with(std::string error);
  void end_loop(int code);
  bool window_close_requested(const std::string& label);
  void window_destroyed(const std::string& label);
  void page_lost(const std::string& label);
  void restore_shape(const WebWindow& window);
  WebKitWebView* automation_view();
  void on_ui_thread(std::function<void()> fn);
  void deliver_event(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload);

  ManagedState managed_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  Hooks hooks_;
  CommandRouter router_;
  const AppContext& context_;
  LaunchOptions options_;

  WorkerPool tasks_{4};
  IpcTransport transport_{*this, router_};
  GObjectPtr<WebKitWebContext> web_context_;
  std::vector<std::string> page_scripts_;
  WindowRegistry windows_;
  GtkWindowHost window_host_{windows_,
                             {.create = [this](const config::WindowConfig& config) { return create_window(config); },
                              .request_close = [this](std::string_view label) { request_close(label); }}};
  EventListeners event_listeners_;
  std::map<std::string, PageRecovery, std::less<>> page_recovery_;  // by window label
  std::function<WebKitWebView*()> create_automation_view_;
  int automation_windows_ = 0;
  std::deque<std::string> automation_labels_;  // window configurations refer to their labels
  std::vector<std::unique_ptr<TrayIcon>> tray_icons_;
  std::unique_ptr<SingleInstance> instance_;

  std::vector<guint> signal_watches_;  // SIGTERM, SIGINT, SIGHUP
  std::atomic<bool> loop_running_{false};
  bool ending_ = false;
  int exit_code_ = 0;
  std::optional<std::string> fatal_;
};

}  // namespace wrenlow::shell
