#include "gtk/gtk_desktop_app.h"

#include <csignal>
#include <utility>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "core/event_name.h"
#include "core/process_end.h"
#include "gtk/ayatana_tray_icon.h"
#include "gtk/gl_renderer.h"
#include "gtk/glib_main_thread.h"
#include "gtk/webkit_asset_scheme.h"
#include "gtk/webkit_automation.h"
#include "shell/app_origin.h"
#include "shell/event_commands.h"
#include "shell/window_commands.h"

namespace wrenlow::shell {

namespace {

// Storage stays with the user between runs (calibrations and the installation identifier live
// in it); a WebDriver session gets a fresh, ephemeral one so runs do not influence each other,
// unless it asks to keep the storage.
GObjectPtr<WebKitWebContext> make_web_context(bool ephemeral, std::string_view identifier) {
  if (ephemeral) return GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
  const std::string folder(identifier);
  GCharPtr data(g_build_filename(g_get_user_data_dir(), folder.c_str(), "webview", nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), folder.c_str(), "webview", nullptr));
  GObjectPtr<WebKitWebsiteDataManager> storage(
      webkit_website_data_manager_new("base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  return GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(storage.get()));
}

// Windows that set no icon of their own show the configuration's default icon.
void set_default_icon(const config::WindowIcon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return;
  GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace

DesktopApp::DesktopApp(ManagedState managed, std::vector<std::unique_ptr<Plugin>> plugins, Hooks hooks,
                       CommandRouter router, const AppContext& context, LaunchOptions options)
    : managed_(std::move(managed)),
      plugins_(std::move(plugins)),
      hooks_(hooks),
      router_(std::move(router)),
      context_(context),
      options_(options) {}

DesktopApp::~DesktopApp() {
  ending_ = true;
  for (guint watch : signal_watches_) g_source_remove(watch);
}

Result<void> DesktopApp::build() {
  if (context_.config == nullptr || context_.assets == nullptr)
    return fail("the application context has no configuration or no asset set");
  // The program entry asked the driver before any thread started (and set the web processes'
  // environment by its answer, gtk/host_environment.h); programs that did not are asked here.
  const std::string renderer = options_.gl_renderer ? *options_.gl_renderer : display_gl_renderer();
  web_context_ = make_web_context(options_.automation && !options_.keep_storage, context_.config->identifier);
  register_asset_scheme(web_context_.get(), *context_.assets, tasks_);
  if (options_.automation) {
    create_automation_view_ = [this] { return automation_view(); };
    allow_automation(web_context_.get(), &create_automation_view_);
  }
  set_default_icon(context_.default_window_icon);
  // Before any window: every page is told which renderer its WebGL shaders would run on.
  page_scripts_.push_back(gl_renderer_page_script(renderer));
  if (auto added = register_window_commands(router_, window_host_); !added) return added;
  auto deliver = [this](std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) {
    deliver_event(window, event, payload);
  };
  if (auto added = register_event_commands(router_, event_listeners_, deliver); !added) return added;
  for (const auto& plugin : plugins_) {
    PluginSetup setup(plugin->name(), *this, context_, router_, page_scripts_);
    if (auto started = plugin->initialize(setup); !started)
      return fail("the " + std::string(plugin->name()) + " plug-in could not start: " + started.error());
  }
  return {};
}

Result<int> DesktopApp::run() {
  if (context_.config == nullptr) return fail("the application context has no configuration");
  // One home, one writer: a later start brings this one's main window forward and ends.
  GCharPtr data_folder(
      g_build_filename(g_get_user_data_dir(), std::string(context_.config->identifier).c_str(), nullptr));
  instance_ =
      SingleInstance::claim(SingleInstance::instance_name(context_.config->identifier, data_folder.get()), [this] {
        show_window("main");
        focus_window("main");
      });
  if (!instance_->primary()) return 0;
  if (auto built = build(); !built) return fail(built.error());
  watch_end_signals();
  loop_running_ = true;
  post_to_main([this] { on_ready(); });
  gtk_main();
  loop_running_ = false;
  if (fatal_) return fail(*fatal_);
  return exit_code_;
}

void DesktopApp::on_ready() {
  for (const config::WindowConfig& window : context_.config->windows) {
    if (!window.create) continue;
    if (auto created = create_window(window); !created) {
      stop_with("could not create the window " + std::string(window.label) + ": " + created.error());
      return;
    }
  }
  if (hooks_.setup) {
    if (auto ready = hooks_.setup(*this); !ready) stop_with(ready.error());
  }
}

void DesktopApp::watch_end_signals() {
  // GLib's handler only wakes the loop, which then runs the callback like any other event: the
  // exit flow then runs on the UI thread, never inside a signal handler.
  const auto on_signal = [](gpointer self) -> gboolean {
    try {
      static_cast<DesktopApp*>(self)->end_requested();
    } catch (...) {
      // Nothing may leave a GLib callback; the program was asked to end, so it does.
      static_cast<DesktopApp*>(self)->end_loop(0);
    }
    return G_SOURCE_CONTINUE;
  };
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) signal_watches_.push_back(g_unix_signal_add(signal, on_signal, this));
}

void DesktopApp::end_requested() {
  if (ending_) return;
  if (hooks_.end_request) {
    hooks_.end_request(*this);
  } else {
    end_loop(0);
  }
}

Result<WebWindow*> DesktopApp::create_window(const config::WindowConfig& config) {
  if (windows_.find(config.label) != nullptr) return fail("a window labelled " + std::string(config.label) + " exists");
  WindowEnvironment env;
  env.context = web_context_.get();
  env.transport = &transport_;
  env.page_scripts = page_scripts_;
  env.automation = options_.automation;
  env.callbacks.close_requested = [this](const std::string& label) { return window_close_requested(label); };
  env.callbacks.destroyed = [this](const std::string& label) { window_destroyed(label); };
  env.callbacks.page_changed = [this](const std::string& label) {
    event_listeners_.forget_window(label);
    transport_.drop_calls_of(label);
  };
  env.callbacks.page_lost = [this](const std::string& label) { page_lost(label); };
  auto window = WebWindow::create(config, env);
  if (!window) return fail(window.error());
  WebWindow* created = window->get();
  windows_.add(std::move(*window));
  return created;
}

bool DesktopApp::window_close_requested(const std::string& label) {
  WindowEvent event(label, WindowEventKind::CloseRequested);
  if (hooks_.window_event) hooks_.window_event(*this, event);
  return event.close_prevented();
}

void DesktopApp::window_destroyed(const std::string& label) {
  WindowEvent event(label, WindowEventKind::Destroyed);
  if (hooks_.window_event && !ending_) hooks_.window_event(*this, event);
  event_listeners_.forget_window(label);
  transport_.drop_calls_of(label);
  page_recovery_.erase(label);
  // The label is free at once (a page may open a window of that label right after the close);
  // the object, still on the stack of its own signal, is dropped afterwards.
  std::shared_ptr<WebWindow> gone = windows_.take(label);
  post_to_main([this, gone]() mutable {
    gone.reset();
    // Like any desktop application: closing the last window ends the program normally.
    if (!ending_ && windows_.empty()) end_loop(0);
  });
}

void DesktopApp::page_lost(const std::string& label) {
  WebWindow* window = windows_.find(label);
  if (window == nullptr || ending_) return;
  // Closing the main window is how the program ends (the window-event hook makes it the exit flow).
  const PageLostTexts texts = page_lost_texts(context_.config->product_name, label == "main");
  // The dead page may have left the window in a shape of its own (the compact strip: small, on
  // top, refusing the focus) and state in the host that only it would have undone. The page that
  // comes back starts from the beginning, so the window does too, before it loads or asks.
  restore_shape(*window);
  WindowEvent event(label, WindowEventKind::PageLost);
  if (hooks_.window_event) hooks_.window_event(*this, event);
  PageRecovery& recovery = page_recovery_[label];
  if (recovery.page_ended(PageRecovery::Clock::now()) == PageRecovery::Answer::Reload) {
    window->reload();
    window->show_notice(texts.notice, std::chrono::seconds(8));
    return;
  }
  window->ask({.text = texts.question, .detail = texts.detail, .retry = texts.reload, .way_out = texts.way_out},
              [this, label](bool retry) {
                WebWindow* asked = windows_.find(label);
                if (asked == nullptr) return;
                if (!retry) {
                  request_close(label);
                  return;
                }
                page_recovery_[label].reloaded(PageRecovery::Clock::now());
                asked->reload();
              });
}

void DesktopApp::restore_shape(const WebWindow& window) {
  const WebWindow::Shape& shape = window.configured_shape();
  const std::string& label = window.label();
  // In the order of the page's own way back to the full view: focus and stacking first, then the
  // size, and the centring last, for the new size.
  window_host_.set_focusable(label, shape.focusable);
  window_host_.set_always_on_top(label, shape.always_on_top);
  if (shape.width > 0 && shape.height > 0) window_host_.set_size(label, shape.width, shape.height);
  if (shape.centred) window_host_.center(label);
}

WebKitWebView* DesktopApp::automation_view() {
  // The session's first browsing context is the main window, already showing its page.
  if (automation_windows_++ == 0) {
    if (WebWindow* main = windows_.find("main")) return main->view();
  }
  config::WindowConfig extra = context_.config->windows.front();
  automation_labels_.push_back("automation-" + std::to_string(automation_windows_));
  extra.label = automation_labels_.back();
  extra.center = false;
  auto created = create_window(extra);
  return created ? (*created)->view() : nullptr;
}

void DesktopApp::stop_with(std::string error) {
  fatal_ = std::move(error);
  end_loop(101);
}

void DesktopApp::end_loop(int code) {
  if (ending_) return;
  ending_ = true;
  exit_code_ = code;
  windows_.for_each([](WebWindow& window) { window.destroy(); });
  gtk_main_quit();
}

void DesktopApp::post(std::function<void()> fn) { post_to_main(std::move(fn)); }

void DesktopApp::exit(int code) {
  if (!loop_running_.load()) {
    // No loop to take the request: end here, as the loop would have.
    end_process(code);
  }
  post_to_main([this, code] { end_loop(code); });
}

void DesktopApp::on_ui_thread(std::function<void()> fn) {
  // On the UI thread the work happens at once, so it keeps its place among the answers and
  // messages sent from there; from other threads it queues behind what they sent before.
  if (on_main_thread()) {
    fn();
  } else {
    post_to_main(std::move(fn));
  }
}

bool DesktopApp::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(event)) return false;
  on_ui_thread([this, event = std::string(event), payload] {
    for (const std::string& window : event_listeners_.windows_listening(event)) deliver_event(window, event, payload);
  });
  return true;
}

void DesktopApp::deliver_event(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) {
  if (WebWindow* target = windows_.find(window)) target->evaluate(IpcTransport::event_script(event, payload));
}

void DesktopApp::request_close(std::string_view label) {
  WebWindow* window = windows_.find(label);
  if (window != nullptr && !window_close_requested(window->label())) window->destroy();
}

bool DesktopApp::show_window(std::string_view label) {
  WebWindow* window = windows_.find(label);
  if (window == nullptr) return false;
  window->show();
  return true;
}

bool DesktopApp::focus_window(std::string_view label) {
  WebWindow* window = windows_.find(label);
  if (window == nullptr) return false;
  window->focus();
  return true;
}

bool DesktopApp::send_channel(std::string_view window, std::uint64_t id, std::string message_json) {
  // The text is spliced into a script, so it must be JSON and nothing else.
  if (!loop_running_.load() || !nlohmann::ordered_json::accept(message_json)) return false;
  on_ui_thread([this, label = std::string(window), script = IpcTransport::channel_script(id, message_json)] {
    if (WebWindow* target = windows_.find(label)) target->evaluate(script);
  });
  return true;
}

std::optional<IconImage> DesktopApp::default_window_icon() const {
  const config::WindowIcon& icon = context_.default_window_icon;
  IconImage copy{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
  if (!copy.valid()) return std::nullopt;
  return copy;
}

Result<void> DesktopApp::add_tray_icon(TrayIconOptions options) {
  const TrayMenuHandler handler = options.on_menu_event;
  auto icon = make_ayatana_tray_icon(options, context_.config->identifier, [this, handler](const TrayMenuEvent& event) {
    if (handler != nullptr) handler(*this, event);
  });
  if (!icon) return fail(icon.error());
  tray_icons_.push_back(std::move(*icon));
  return {};
}

}  // namespace wrenlow::shell
