#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "lib/context.h"
#include "lib/invocation.h"
#include "lib/managed_state.h"
#include "lib/result.h"
#include "shell/app.h"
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

  // Builds the application (plug-ins in registration order, the configuration's windows once the
  // loop is ready, then the set-up hook) and runs the event loop on the calling thread. A normal
  // exit ends the process with the code the program asked for; the call returns only with the
  // error that kept the application from starting or stopped its loop.
  Result<int> run(const AppContext& context, const LaunchOptions& options) &&;

 private:
  ManagedState managed_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_ = nullptr;
  WindowEventHook window_event_ = nullptr;
  InvokeHandler invoke_handler_ = nullptr;
  AccessCheck access_check_;
};

}  // namespace wrenlow::shell
