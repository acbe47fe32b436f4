/*
 * Builds and runs one application window. create() makes a web view with its own content manager
 * and settings, attaches it to the IPC transport, puts it in an overlay inside a top-level window,
 * applies the configured geometry and style, connects GTK and WebKit signals to static handlers
 * with the WebWindow as data, and then loads the application URL. The handlers turn window and
 * page events into the owner's callbacks and swallow any exception they throw. The navigation and
 * camera handlers admit application URLs only. Once the destroy signal sets destroyed_, the
 * methods that touch widgets do nothing, and the destructor disconnects handlers so none reaches a
 * freed object.
 */
#include "gtk/webkit_web_window.h"

#include <cstdio>
#include <utility>

#include "shell/app_origin.h"

namespace wrenlow::shell {

namespace {

void apply_geometry(GtkWindow* window, const config::WindowConfig& config) {
  gtk_window_set_default_size(window, static_cast<gint>(config.width), static_cast<gint>(config.height));
  GdkGeometry geometry{};
  int hints = 0;
  // Either bound turns the hint on, and a missing one becomes 0: min_width 400 without min_height
  // gives 400 by 0.
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<gint>(config.min_width.value_or(0));
    geometry.min_height = static_cast<gint>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    // A missing maximum becomes G_MAXSHORT (32767), so only the given axis is limited.
    geometry.max_width = static_cast<gint>(config.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<gint>(config.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Geometry hints are passed only when a minimum or a maximum was set.
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // An explicit position needs both coordinates; a single one is ignored, and centring applies
  // only without a position.
  if (config.x && config.y) {
    gtk_window_move(window, static_cast<gint>(*config.x), static_cast<gint>(*config.y));
  } else if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
}

void apply_style(GtkWindow* window, WebKitWebView* view, const config::WindowConfig& config) {
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  // The same option hides the window from both the taskbar and the pager.
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  // A window that cannot take focus is never focused on map, even with focus asked for.
  gtk_window_set_focus_on_map(window, config.focus && config.focusable);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    // The RGBA visual is used only when the screen offers one; the view's background is cleared so
    // the page's own alpha shows through.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

// Turns on one of WebKit's named features; a name this WebKit does not know is left alone.
void enable_feature(WebKitSettings* settings, const char* identifier) {
  // Scans the whole list on each call; the list is released afterwards.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

// Camera access for the tracking page: granted to the application's own pages only, refused to
// anything else (no other origin can be loaded, but a grant must not rest on that alone).
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // FALSE leaves any other kind of request to other handlers and WebKit's default handling.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  // A request from a page outside the application, or one without a video device, is denied.
  if (uri != nullptr && is_app_url(uri) &&
      webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// The notice over a page: a dark rounded line, readable over any page and over a see-through one.
void style_notice(GtkWidget* notice) {
  // Built once and shared by every notice for the rest of the process.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* made = gtk_css_provider_new();
    gtk_css_provider_load_from_data(made,
                                    ".wrenlow-notice { background-color: rgba(19, 34, 56, 0.92); color: #ffffff; "
                                    "padding: 8px 14px; border-radius: 8px; }",
                                    -1, nullptr);
    return made;
  }();
  GtkStyleContext* style = gtk_widget_get_style_context(notice);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(style, "wrenlow-notice");
}

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(const config::WindowConfig& config, const WindowEnvironment& env) {
  // Fails before any widget exists, so nothing needs tearing down.
  if (env.context == nullptr || env.transport == nullptr) return fail("the window has no web context");
  auto self = std::make_unique<WebWindow>(Key{}, std::string(config.label), env.callbacks);
  // centred matches apply_geometry: centring is dropped when both x and y are given.
  self->shape_ = {.width = static_cast<int>(config.width),
                  .height = static_cast<int>(config.height),
                  .focusable = config.focusable,
                  .always_on_top = config.always_on_top,
                  .centred = config.center && !(config.x && config.y)};

  // Each window gets its own content manager, so attach() installs this window's token in it
  // alone.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // Scripts cannot open windows by themselves; new-window actions are also refused in
  // on_decide_policy.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // Real cameras for the tracking page, never WebKit's test-pattern devices.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings.get(), FALSE);
  // The vision runtime draws every frame through WebGL on an OffscreenCanvas, which WebKitGTK
  // 2.50 only offers with this feature on, on the page's thread as in workers.
  enable_feature(settings.get(), "AllowWebGLInWorkers");
  // A floating widget; the window's container takes it below.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", env.context, "user-content-manager",
                                            content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                            env.automation ? TRUE : FALSE, nullptr));
  self->view_ = WEBKIT_WEB_VIEW(view);
  // Attached before the first load, so the bridge is already in place at the first document start.
  env.transport->attach(content.get(), self->view_, self->label_, env.page_scripts);

  // gtk_window_new's reference belongs to GTK; retain adds the one window_ holds.
  self->window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = self->window_.get();
  gtk_window_set_title(window, std::string(config.title).c_str());
  // The overlay holds the view and, when there is one, a notice over the page.
  self->overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(self->overlay_), view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->overlay_));
  apply_geometry(window, config);
  apply_style(window, self->view_, config);
  if (config.transparent) self->backdrop_ = std::make_unique<ScreenBackdrop>(window);

  // The handlers get a raw pointer to this object; the destructor and on_destroy disconnect them
  // before it can dangle.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), self.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
  // The permission handler needs no window, so it gets no data.
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self.get());

  webkit_web_view_load_uri(self->view_, app_url(config.url).c_str());
  gtk_widget_show(view);
  gtk_widget_show(GTK_WIDGET(self->overlay_));
  // Shown last, after its children, so a transparent window's backdrop is captured just before it
  // appears.
  if (config.visible) self->show();
  return self;
}

WebWindow::~WebWindow() {
  // Removes the notice timer first, so on_notice_timeout can never run with a freed this.
  hide_notice();
  GtkWindow* window = window_.get();
  // Without a window there is nothing to disconnect or destroy.
  if (window == nullptr) return;
  g_signal_handlers_disconnect_by_data(window, this);
  // Done before destroying the window, because the dialog dies with its parent and would otherwise
  // call on_question_gone with a freed this.
  if (question_ != nullptr) g_signal_handlers_disconnect_by_data(question_, this);
  // After the destroy signal, the view's handlers are already disconnected and the widget is gone,
  // so it is not destroyed twice.
  if (!destroyed_) {
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

void WebWindow::evaluate(const std::string& script) const {
  if (view_ == nullptr) return;
  // No cancellable and no callback: any result or script error is dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::show() const {
  if (destroyed_) return;
  if (backdrop_) backdrop_->capture_before_show();
  gtk_widget_show(GTK_WIDGET(window_.get()));
}

void WebWindow::focus() const {
  if (!destroyed_) gtk_window_present(window_.get());
}

void WebWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void WebWindow::reload() const {
  if (view_ != nullptr) webkit_web_view_reload(view_);
}

void WebWindow::show_notice(const std::string& text, std::chrono::seconds shown) {
  if (destroyed_) return;
  // The label is built once and reused by later notices.
  if (notice_ == nullptr) {
    notice_ = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(notice_), TRUE);
    gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(notice_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(notice_, 12);
    gtk_widget_set_margin_start(notice_, 12);
    gtk_widget_set_margin_end(notice_, 12);
    style_notice(notice_);
    gtk_overlay_add_overlay(overlay_, notice_);
    // The page under it keeps its pointer.
    gtk_overlay_set_overlay_pass_through(overlay_, notice_, TRUE);
  }
  gtk_label_set_text(GTK_LABEL(notice_), text.c_str());
  gtk_widget_show(notice_);
  // A new notice restarts the timer: text shown for 5 s and replaced after 3 s with another 5 s
  // notice hides 5 s after the second call.
  if (notice_timer_ != 0) g_source_remove(notice_timer_);
  notice_timer_ = g_timeout_add_seconds(static_cast<guint>(shown.count()), on_notice_timeout, this);
}

void WebWindow::hide_notice() {
  if (notice_timer_ != 0) g_source_remove(notice_timer_);
  notice_timer_ = 0;
  // After destruction the label went with the window, so it is not touched.
  if (notice_ != nullptr && !destroyed_) gtk_widget_hide(notice_);
}

gboolean WebWindow::on_notice_timeout(gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->notice_timer_ = 0;  // the source ends with this call
  self->hide_notice();
  return G_SOURCE_REMOVE;
}

bool WebWindow::ask(const Question& question, std::function<void(bool retry)> answer) {
  // Refuses when the window is gone or another question is still open; answer is then never
  // called.
  if (destroyed_ || question_ != nullptr) return false;
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(window_.get(), flags, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.text.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
  // Alt and the first letter press a button.
  gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.retry).c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.way_out).c_str(), GTK_RESPONSE_CLOSE);
  // Enter picks the way out.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  question_ = dialog;
  question_answer_ = std::move(answer);
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_answered), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_question_gone), this);
  gtk_widget_show_all(dialog);
  return true;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  try {
    // With no callback, or when the callback throws, the close goes ahead.
    const bool keep_open = self->callbacks_.close_requested && self->callbacks_.close_requested(self->label_);
    return keep_open ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Disconnected before the view is torn down, so load and process signals raised during teardown
  // reach no handler; a null view_ makes evaluate and reload do nothing.
  if (self->view_ != nullptr) g_signal_handlers_disconnect_by_data(self->view_, self);
  self->destroyed_ = true;
  self->view_ = nullptr;
  try {
    if (self->callbacks_.destroyed) self->callbacks_.destroyed(self->label_);
  } catch (...) {
  }
}

void WebWindow::on_view_close(WebKitWebView*, gpointer data) {
  // The page closed itself (or a WebDriver session ended): the window goes with it.
  static_cast<WebWindow*>(data)->destroy();
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only the commit counts, which happens once per new page.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<WebWindow*>(data);
  try {
    if (self->callbacks_.page_changed) self->callbacks_.page_changed(self->label_);
  } catch (...) {
  }
}

void WebWindow::on_question_answered(GtkDialog* dialog, gint response, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // State is cleared and handlers disconnected before the dialog is destroyed, so on_question_gone
  // does not run, and the callback may call ask() again.
  std::function<void(bool)> answer = std::move(self->question_answer_);
  self->question_answer_ = nullptr;
  g_signal_handlers_disconnect_by_data(dialog, self);
  self->question_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  try {
    // Only the way out's button takes it; a message dismissed otherwise (Escape) retries.
    if (answer) answer(response != GTK_RESPONSE_CLOSE);
  } catch (...) {
  }
}

void WebWindow::on_question_gone(GtkWidget*, gpointer data) {
  // Destroyed with its window: nobody answered.
  auto* self = static_cast<WebWindow*>(data);
  self->question_ = nullptr;
  self->question_answer_ = nullptr;
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Every reason leaves the same window behind: a picture with no page in it. The reason is for
  // whoever reads the terminal afterwards.
  auto* self = static_cast<WebWindow*>(data);
  // For example, a crash prints: wrenlow: the web process of window "main" crashed.
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "was ended";
  std::fprintf(stderr, "wrenlow: the web process of window \"%s\" %s\n", self->label_.c_str(), why);
  try {
    if (self->callbacks_.page_lost) self->callbacks_.page_lost(self->label_);
  } catch (...) {
  }
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  // Navigation is allowed only to application URLs and new windows are refused; other decisions
  // return FALSE and get WebKit's default handling.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request without a URI is refused along with any outside the application.
      if (uri != nullptr && is_app_url(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Pages do not open windows of their own; web links go through open_external_url.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace wrenlow::shell
