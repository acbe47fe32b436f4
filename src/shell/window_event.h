#pragma once

#include <string>
#include <utility>

namespace wrenlow::shell {

enum class WindowEventKind {
  CloseRequested,  // the user or the page asked to close the window; the hook may refuse
  Destroyed,       // the window is gone
  PageLost,        // the page's web process ended; the window has its configured shape back and
                   // the page is about to be reloaded (or the user asked)
};

// One event of one window, handed to the window-event hook on the UI thread.
class WindowEvent {
 public:
  WindowEvent(std::string label, WindowEventKind kind) : label_(std::move(label)), kind_(kind) {}

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] WindowEventKind kind() const { return kind_; }

  // The close request's own refusal: the window stays open. Ignored for other kinds.
  void prevent_close() { close_prevented_ = kind_ == WindowEventKind::CloseRequested; }
  [[nodiscard]] bool close_prevented() const { return close_prevented_; }

 private:
  std::string label_;
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

}  // namespace wrenlow::shell
