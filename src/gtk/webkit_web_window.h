#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_config.h"
#include "core/result.h"
#include "gtk/gtk_handles.h"
#include "gtk/webkit_ipc_transport.h"

namespace wrenlow::shell {

// What a window tells its owner. Both run on the UI thread.
struct WindowCallbacks {
  // A close was requested; return true to keep the window open.
  std::function<bool(const std::string& label)> close_requested;
  // The window has been destroyed (closed, or its page called window.close()).
  std::function<void(const std::string& label)> destroyed;
  // The view has committed to a new page (a navigation or a reload): the old page is gone.
  std::function<void(const std::string& label)> page_changed;
};

// Everything a window needs from the application to be built.
struct WindowEnvironment {
  WebKitWebContext* context = nullptr;
  IpcTransport* transport = nullptr;
  std::span<const std::string> page_scripts;
  bool automation = false;  // views are built controlled by automation (construct-only)
  WindowCallbacks callbacks;
};

// One top-level GTK window holding one web view that shows an application page.
// The view never leaves the application origin: navigations elsewhere are refused, and pages
// cannot open new windows.
class WebWindow {
 public:
  // Creates the window from its configuration; `visible` windows are shown at once.
  static Result<std::unique_ptr<WebWindow>> create(const config::WindowConfig& config, const WindowEnvironment& env);

  // Only create() builds windows; the key keeps the constructor usable by make_unique alone.
  class Key {
    friend class WebWindow;
    Key() = default;
  };
  WebWindow(Key, std::string label, WindowCallbacks callbacks)
      : label_(std::move(label)), callbacks_(std::move(callbacks)) {}
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] GtkWindow* window() const { return window_.get(); }

  // Runs a script in the top frame of the page (events, channel messages). Fire and forget.
  void evaluate(const std::string& script) const;

  void show() const;
  void focus() const;
  // Destroys the window now; the destroyed callback follows.
  void destroy();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

  std::string label_;
  WindowCallbacks callbacks_;
  GObjectPtr<GtkWindow> window_;  // our reference; GTK keeps its own until the window is destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
  bool destroyed_ = false;
};

}  // namespace wrenlow::shell
