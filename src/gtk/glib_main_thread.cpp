/*
 * Queues functions on GLib's default main context and runs each once there. post_to_main hands a
 * heap copy to an idle source, run_posted calls it inside a guard, and free_posted deletes it when
 * GLib drops the source.
 */
#include "gtk/glib_main_thread.h"

#include <cstdio>
#include <exception>
#include <memory>

#include <glib.h>

namespace wrenlow::shell {

namespace {

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wrenlow: UI task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "wrenlow: UI task failed\n");
  }
  // Removing the source after one run makes GLib call free_posted, which deletes the function.
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  [[maybe_unused]] std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
}

}  // namespace

void post_to_main(std::function<void()> fn) {
  // GLib owns the copy from here on and frees it through free_posted.
  auto owned = std::make_unique<std::function<void()>>(std::move(fn));
  // G_PRIORITY_DEFAULT puts the task level with ordinary events rather than behind them, as idle
  // priority would.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, owned.release(), free_posted);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace wrenlow::shell
