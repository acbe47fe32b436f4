#include "lib/exit_flow.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/process_end.h"
#include "lib/control/control_actions.h"
#include "lib/controller_state.h"

namespace wrenlow {

void on_main_window_event(App& app, shell::WindowEvent& event) {
  if (event.label() != "main") return;
  if (event.kind() == shell::WindowEventKind::PageLost) {
    if (auto* state = app.managed().find<ControllerState>()) set_tracking_active(*state, false);
    return;
  }
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  // The main window stays on screen until the page or the exit timer ends the program.
  event.prevent_close();
  begin_exit_flow(app);
}

void on_end_request(App& app) { begin_exit_flow(app); }

void begin_exit_flow(App& app, std::chrono::nanoseconds delay) {
  // A failed emit only means no page hears it; the timer still ends the program.
  (void)app.emit_all("wrenlow://prepare-exit", nullptr);
  try {
    std::thread(delayed_exit_thread, app.shared_from_this(), delay).detach();
  } catch (const std::system_error& error) {
    // Without the thread nothing would ever end the program, and the close was already refused.
    std::fprintf(stderr, "failed to spawn the exit thread: %s\n", error.what());
    end_process(101);
  }
}

void delayed_exit_thread(std::shared_ptr<App> app, std::chrono::nanoseconds delay) {
  std::this_thread::sleep_for(delay);
  app->exit(0);
  app.reset();
}

}  // namespace wrenlow
