#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wrenlow::shell {

// Which window's page listens to which event, as the pages registered it with
// plugin:event|listen. Events go only to windows with a listener of their name; a page that
// goes away (its window closes or loads another page) takes its listeners with it.
// UI thread only.
class EventListeners {
 public:
  // Records listener `id` of the page in `window`; an id already recorded there is moved to `event`.
  void add(std::string_view window, std::uint64_t id, std::string_view event);
  // Forgets one listener; false when the window had no listener of that id.
  bool remove(std::string_view window, std::uint64_t id);
  // Forgets every listener of the window's page.
  void forget_window(std::string_view window);

  [[nodiscard]] bool listening(std::string_view window, std::string_view event) const;
  // The windows with at least one listener of `event`, in label order.
  [[nodiscard]] std::vector<std::string> windows_listening(std::string_view event) const;

 private:
  // window label -> listener id -> event name
  std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> listeners_;
};

}  // namespace wrenlow::shell
