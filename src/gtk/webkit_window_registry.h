#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtk/webkit_web_window.h"

namespace wrenlow::shell {

// The application's windows by label. UI thread only.
class WindowRegistry {
 public:
  // Takes the window; false (and the window is dropped) when its label is taken.
  bool add(std::unique_ptr<WebWindow> window);
  [[nodiscard]] WebWindow* find(std::string_view label) const;
  // Hands the window out of the registry (null when absent).
  std::unique_ptr<WebWindow> take(std::string_view label);
  [[nodiscard]] std::vector<std::string> labels() const;
  [[nodiscard]] bool empty() const { return windows_.empty(); }
  void for_each(const std::function<void(WebWindow&)>& fn) const;

 private:
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
};

}  // namespace wrenlow::shell
