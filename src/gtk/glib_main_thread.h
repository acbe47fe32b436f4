#pragma once

#include <functional>

namespace wrenlow::shell {

// Queues fn on the GLib main context (the UI thread), behind the events already waiting.
// Thread-safe. fn runs inside a guard: an exception it throws is reported, never propagated
// into GLib.
void post_to_main(std::function<void()> fn);

// Whether the calling thread is the one running the main context.
bool on_main_thread();

}  // namespace wrenlow::shell
