#pragma once

#include <chrono>
#include <memory>

#include "shell/app.h"
#include "shell/window_event.h"

namespace wrenlow {

// The time between "wrenlow://prepare-exit" and the forced exit: 1 s + 200,000,000 ns.
inline constexpr std::chrono::nanoseconds EXIT_DELAY = std::chrono::seconds(1) + std::chrono::nanoseconds(200'000'000);

// The window-event hook: a close request on the window labelled exactly "main" is refused and
// starts the exit flow; a lost page in "main" clears the tracking flag, since the page that set
// it is gone and the reloaded one starts with control off; every other event of every window
// keeps the shell's default handling. UI thread.
void on_main_window_event(App& app, shell::WindowEvent& event);

// The end-request hook (a signal asking the program to end): the exit flow, as for a close of the
// main window, so the page frees the camera and clears the tracking flag first. UI thread.
void on_end_request(App& app);

// Tells every page that the program is about to end ("wrenlow://prepare-exit", payload null), so
// the page can free the camera and quit itself, and starts a detached thread that ends the program
// with code 0 after `delay` if the page does not. Each call starts its own thread, which holds its
// own shared handle of `app`. UI thread; `app` is owned through a shared handle (the shell's
// application is).
void begin_exit_flow(App& app, std::chrono::nanoseconds delay = EXIT_DELAY);

// The exit thread's body: sleeps `delay`, asks the application to exit with code 0, then lets go
// of its handle.
void delayed_exit_thread(std::shared_ptr<App> app, std::chrono::nanoseconds delay = EXIT_DELAY);

}  // namespace wrenlow
