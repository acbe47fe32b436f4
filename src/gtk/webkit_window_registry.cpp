/*
 * Owns the live windows by label, with lookup, removal that hands ownership back to the caller,
 * and iteration that still works when a callback closes windows.
 */
#include "gtk/webkit_window_registry.h"

namespace wrenlow::shell {

bool WindowRegistry::add(std::unique_ptr<WebWindow> window) {
  std::string label = window->label();
  // A duplicate label leaves the map unchanged and returns false; the rejected window stays in the
  // parameter and is destroyed when add returns.
  return windows_.try_emplace(std::move(label), std::move(window)).second;
}

WebWindow* WindowRegistry::find(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::unique_ptr<WebWindow> WindowRegistry::take(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return nullptr;
  // Moved out before the erase, so the window survives its removal from the map.
  std::unique_ptr<WebWindow> window = std::move(found->second);
  windows_.erase(found);
  return window;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, window] : windows_) out.push_back(label);
  return out;
}

// A window closed by an earlier call of fn is skipped when its lookup fails, and windows added
// during the loop are not visited.
void WindowRegistry::for_each(const std::function<void(WebWindow&)>& fn) const {
  // A copy of the labels: fn may close windows.
  for (const std::string& label : labels())
    if (WebWindow* window = find(label)) fn(*window);
}

}  // namespace wrenlow::shell
