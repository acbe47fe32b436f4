/*
 * Keeps a two-level map from window label to listener id to event name. It finds the windows that
 * listen to an event by scanning every window's listeners.
 */
#include "shell/event_listeners.h"

#include <algorithm>

namespace wrenlow::shell {

void EventListeners::add(std::string_view window, std::uint64_t id, std::string_view event) {
  auto found = listeners_.find(window);
  // Looking the window up first avoids building a std::string key when the window is already
  // present. The std::less<> comparator lets a string_view find it.
  if (found == listeners_.end()) found = listeners_.try_emplace(std::string(window)).first;
  found->second.insert_or_assign(id, std::string(event));
}

bool EventListeners::remove(std::string_view window, std::uint64_t id) {
  const auto found = listeners_.find(window);
  if (found == listeners_.end() || found->second.erase(id) == 0) return false;
  // A window left with no listeners is dropped, so the outer map holds only windows with at least
  // one.
  if (found->second.empty()) listeners_.erase(found);
  return true;
}

void EventListeners::forget_window(std::string_view window) {
  if (const auto found = listeners_.find(window); found != listeners_.end()) listeners_.erase(found);
}

bool EventListeners::listening(std::string_view window, std::string_view event) const {
  const auto found = listeners_.find(window);
  if (found == listeners_.end()) return false;
  return std::ranges::any_of(found->second, [&](const auto& entry) { return entry.second == event; });
}

std::vector<std::string> EventListeners::windows_listening(std::string_view event) const {
  std::vector<std::string> windows;
  for (const auto& [window, ids] : listeners_) {
    if (std::ranges::any_of(ids, [&](const auto& entry) { return entry.second == event; })) windows.push_back(window);
  }
  return windows;
}

}  // namespace wrenlow::shell
