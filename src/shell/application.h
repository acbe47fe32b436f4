#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/invocation.h"
#include "core/managed_state.h"
#include "core/result.h"
#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/command_router.h"
#include "shell/launch_options.h"
#include "shell/plugin.h"
#include "shell/window_event.h"

namespace wrenlow::shell {

// Called once on the UI thread when the event loop is ready, after the configured windows exist.
// An error stops the program.
using SetupHook = Result<void> (*)(App& app);

// Called on the UI thread for every event of every window.
using WindowEventHook = void (*)(App& app, WindowEvent& event);

// Called on the UI thread when the program is asked from outside to end: SIGTERM (a logout,
// `kill`), SIGINT (Ctrl+C in a terminal) or SIGHUP (the terminal or the session went away).
// Without this hook the program ends at once with status 0.
using EndRequestHook = void (*)(App& app);

struct Hooks {
  SetupHook setup = nullptr;
  WindowEventHook window_event = nullptr;
  EndRequestHook end_request = nullptr;
};

// Everything the builder collected, handed to the shell backend that runs it.
struct AppParts {
  ManagedState managed;
  std::vector<std::unique_ptr<Plugin>> plugins;
  Hooks hooks;
  CommandRouter router;
};

// The application a shell backend builds: the App the program's code sees, and its event loop.
class ShellApp : public App {
 public:
  // Runs the event loop on the calling thread until the program asks to exit: the exit code, or
  // the error that kept the application from starting or stopped its loop. Main thread, once.
  virtual Result<int> run() = 0;
};

// A shell backend (gtk/gtk_shell.h on Linux): builds the application from the collected parts.
// The application is shared: the threads the program starts with it (the exit thread) hold
// handles of their own, and it is never torn down while one of them may still use it.
using ShellBackend = std::shared_ptr<ShellApp> (*)(AppParts parts, const AppContext& context,
                                                   const LaunchOptions& options);

// Assembles the desktop application: managed state, plug-ins, hooks; then builds it from the
// application context and runs the event loop. Used once, on the main thread.
class Builder {
 public:
  // Constructs a T as managed state; false when a T is already registered.
  template <class T, class... Args>
  bool manage(Args&&... args) {
    return managed_.manage<T>(std::forward<Args>(args)...);
  }

  Builder& plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = hook;
    return *this;
  }
  Builder& on_window_event(WindowEventHook hook) {
    window_event_ = hook;
    return *this;
  }
  Builder& on_end_request(EndRequestHook hook) {
    end_request_ = hook;
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler) {
    invoke_handler_ = handler;
    return *this;
  }
  // The capability check for shell and plug-in commands; without one every registered shell
  // command is open to the application's own windows.
  Builder& access_check(AccessCheck check) {
    access_check_ = std::move(check);
    return *this;
  }

  // Builds the application on `shell` (plug-ins in registration order, the configuration's windows
  // once the loop is ready, then the set-up hook) and runs the event loop on the calling thread. A
  // normal exit ends the process with the code the program asked for, the application still in
  // place; the call returns only with the error that kept the application from starting or
  // stopped its loop.
  Result<int> run(const AppContext& context, const LaunchOptions& options, ShellBackend shell) &&;

 private:
  ManagedState managed_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_ = nullptr;
  WindowEventHook window_event_ = nullptr;
  EndRequestHook end_request_ = nullptr;
  InvokeHandler invoke_handler_ = nullptr;
  AccessCheck access_check_;
};

}  // namespace wrenlow::shell
