#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/managed_state.h"
#include "core/result.h"
#include "core/task_runner.h"
#include "shell/tray_icon.h"

namespace wrenlow {

// The application handle the shell gives to the program's hooks and commands.
// No GTK or WebKit type crosses this interface, so src/lib can be tested with a fake.
// The shell owns its application through a shared handle; code that keeps the application beyond
// the call it was handed it in (a thread of its own) takes a handle of its own with
// shared_from_this().
class App : public std::enable_shared_from_this<App> {
 public:
  virtual ~App() = default;

  // Runs fn on the UI thread, after the current event. Thread-safe; the only way onto the UI thread.
  virtual void post(std::function<void()> fn) = 0;

  // Ends the event loop and the process with `code`. Thread-safe: the request is posted to the
  // loop; if the loop can no longer take it, the process ends at once from the calling thread.
  virtual void exit(int code) = 0;

  // Emits a named event with a JSON payload to every window's page. Thread-safe; what one thread
  // sends (events, channel messages, answers) reaches the pages in the order it was sent.
  // Returns false when the name is not a valid event name (nothing is sent).
  virtual bool emit_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Shows the window with this label and gives it the focus. UI thread only.
  // Returns false when no such window exists.
  virtual bool show_window(std::string_view label) = 0;
  virtual bool focus_window(std::string_view label) = 0;

  // Sends one message, given as JSON text, to channel `id` of the page in window `window`.
  // Thread-safe; messages to one channel arrive in the order sent. Returns false when the message
  // cannot be queued (for example after the loop has ended).
  virtual bool send_channel(std::string_view window, std::uint64_t id, std::string message_json) = 0;

  // The values registered as managed state at start-up (see ManagedState).
  virtual ManagedState& managed() = 0;

  // The async run time owned by the application.
  virtual TaskRunner& tasks() = 0;

  // A copy of the icon that windows without one of their own show; none when the configuration
  // has none.
  [[nodiscard]] virtual std::optional<shell::IconImage> default_window_icon() const { return std::nullopt; }

  // Puts a tray icon with its menu on the desktop for the rest of the program's life; menu clicks
  // reach `options.on_menu_event` on the UI thread. UI thread only.
  virtual Result<void> add_tray_icon(shell::TrayIconOptions /*options*/) {
    return fail("this application has no tray");
  }
};

}  // namespace wrenlow
