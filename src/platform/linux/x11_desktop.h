#pragma once

#include <memory>
#include <string>

#include "platform/foreground_window.h"
#include "platform/input_simulator.h"

namespace wrenlow {

// One connection to the X server, opened on first use and shared by the foreground-window query
// and the input simulators. Opening is retried on later uses when it fails. UI thread only.
class X11Session;

// `display_name` empty means $DISPLAY.
[[nodiscard]] std::shared_ptr<X11Session> make_x11_session(std::string display_name = {});

// Empties the spare key codes the session's simulators mapped, where they still carry the keysym
// they were given; the session goes on working and borrows again when it needs to.
void give_back_borrowed_keycodes(X11Session& session);

// The window the window manager reports as active (_NET_ACTIVE_WINDOW), or the input focus where
// none does; see x11_foreground_window.cpp for what is read from it.
[[nodiscard]] std::unique_ptr<ForegroundWindow> make_x11_foreground_window(std::shared_ptr<X11Session> session);

// Simulators that send their events through the XTest extension.
[[nodiscard]] InputSimulatorFactory make_x11_input_simulator_factory(std::shared_ptr<X11Session> session);

}  // namespace wrenlow
