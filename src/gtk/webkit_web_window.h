#pragma once

#include <chrono>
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
#include "gtk/screen_backdrop.h"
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
  // The page's web process has ended (crashed, killed, over its memory limit): the view shows
  // its last picture and nothing answers behind it until the page is reloaded.
  std::function<void(const std::string& label)> page_lost;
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

  // The shape the window was created with, which it gets back when its page is lost.
  struct Shape {
    int width = 0;
    int height = 0;
    bool focusable = true;
    bool always_on_top = false;
    bool centred = false;  // opened centred on its monitor
  };

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] const Shape& configured_shape() const { return shape_; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] GtkWindow* window() const { return window_.get(); }

  // Runs a script in the top frame of the page (events, channel messages). Fire and forget.
  void evaluate(const std::string& script) const;

  // Shows the window; a transparent one on a screen without a compositor first captures what it
  // is about to cover (see ScreenBackdrop).
  void show() const;
  void focus() const;
  // Destroys the window now; the destroyed callback follows.
  void destroy();

  // Loads the page again; after a lost page this starts a new web process for it.
  void reload() const;
  // Shows a short line over the top of the page for `shown`, replacing one still shown.
  void show_notice(const std::string& text, std::chrono::seconds shown);
  // What a modal message over the window asks, and its two answers.
  struct Question {
    std::string text;
    std::string detail;
    std::string retry;    // answered true, as is a dismissed message
    std::string way_out;  // answered false; the default answer
  };
  // Asks `question` in a message over the window; `answer` runs on the UI thread with the user's
  // choice, unless the window goes away first. One question at a time: false while one is open.
  bool ask(const Question& question, std::function<void(bool retry)> answer);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_notice_timeout(gpointer self);
  static void on_question_answered(GtkDialog* dialog, gint response, gpointer self);
  static void on_question_gone(GtkWidget*, gpointer self);
  void hide_notice();

  std::string label_;
  Shape shape_;
  WindowCallbacks callbacks_;
  GObjectPtr<GtkWindow> window_;   // our reference; GTK keeps its own until the window is destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
  GtkOverlay* overlay_ = nullptr;  // owned by the window: the view, and the notice over it
  GtkWidget* notice_ = nullptr;    // owned by the overlay, made when first needed
  guint notice_timer_ = 0;
  GtkWidget* question_ = nullptr;  // the open message; destroyed with the window
  std::function<void(bool retry)> question_answer_;
  std::unique_ptr<ScreenBackdrop> backdrop_;  // transparent windows only
  bool destroyed_ = false;
};

}  // namespace wrenlow::shell
