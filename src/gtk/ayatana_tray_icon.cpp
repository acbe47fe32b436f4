#include "gtk/ayatana_tray_icon.h"

#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "gtk/gdk_tray_icon_file.h"
#include "gtk/gtk_handles.h"

namespace wrenlow::shell {

namespace {

class AyatanaTrayIcon final : public TrayIcon {
 public:
  explicit AyatanaTrayIcon(std::function<void(const TrayMenuEvent&)> on_click) : on_click_(std::move(on_click)) {}

  ~AyatanaTrayIcon() override {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    g_cancellable_cancel(registering_.get());
    if (indicator_) g_signal_handlers_disconnect_by_data(indicator_.get(), this);
    for (const auto& item : items_) g_signal_handlers_disconnect_by_data(item->widget, item.get());
    if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
    if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
  }
  AyatanaTrayIcon(const AyatanaTrayIcon&) = delete;
  AyatanaTrayIcon& operator=(const AyatanaTrayIcon&) = delete;

  Status build(const TrayIconOptions& options, const TrayIconFile& icon) {
    menu_.reset(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
    for (const TrayMenuEntry& entry : options.menu) {
      if (entry.separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* widget = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
      auto& item = items_.emplace_back(std::make_unique<Item>(Item{this, widget, entry.id}));
      g_signal_connect(widget, "activate", G_CALLBACK(on_activate), item.get());
    }
    gtk_widget_show_all(GTK_WIDGET(menu_.get()));

    indicator_.reset(app_indicator_new_with_path(options.id.c_str(), icon.name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon.folder.c_str()));
    if (!indicator_) return fail("the tray icon " + options.id + " could not be created");
    app_indicator_set_title(indicator_.get(), options.tooltip.c_str());
    app_indicator_set_menu(indicator_.get(), menu_.get());
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    g_signal_connect(indicator_.get(), "connection-changed", G_CALLBACK(on_connection_changed), this);
    item_path_ = item_path_of(options.id);
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                              on_watcher_vanished, this, nullptr);
    return {};
  }

 private:
  struct Item {
    AyatanaTrayIcon* owner;
    GtkWidget* widget;  // owned by the menu
    std::string id;
  };

  static void on_activate(GtkMenuItem*, gpointer data) {
    const auto* item = static_cast<const Item*>(data);
    try {
      item->owner->on_click_(TrayMenuEvent{item->id});
    } catch (...) {
      // A failing handler must not unwind through GTK.
    }
  }

  static constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

  // Where the library exports the item: its id with everything but ASCII letters, digits and "_"
  // made "_", under the library's item folder.
  static std::string item_path_of(const std::string& id) {
    std::string clean = id;
    for (char& c : clean)
      if (!g_ascii_isalnum(c) && c != '_') c = '_';
    return "/org/ayatana/NotificationItem/" + clean;
  }

  static void on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
    static_cast<AyatanaTrayIcon*>(data)->registered_ = connected != FALSE;
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<AyatanaTrayIcon*>(data)->registered_ = false;
  }

  // The library follows the watcher through a proxy of its own, which can miss a watcher that
  // appears while the proxy is being set up, and then never registers the item with it. So every
  // watcher this watch sees is handed the item too, the first one included: on a busy machine the
  // watch's first answer can come after a watcher started, so "appeared" may be all it ever says.
  // Watchers keep one entry per item, so the library's own registration beside this one is harmless.
  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<AyatanaTrayIcon*>(data);
    if (self->registered_) return;
    g_cancellable_cancel(self->registering_.get());
    self->registering_.reset(g_cancellable_new());
    g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->item_path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           self->registering_.get(), on_registered, self);
  }

  static void on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      static_cast<AyatanaTrayIcon*>(data)->registered_ = true;
      return;
    }
    // Cancelled: the icon is gone, and `data` with it. Otherwise the watcher refused or went away;
    // its next appearance tries again.
    g_error_free(error);
  }

  std::function<void(const TrayMenuEvent&)> on_click_;
  GObjectPtr<GtkMenu> menu_;
  GObjectPtr<AppIndicator> indicator_;
  std::vector<std::unique_ptr<Item>> items_;
  std::string item_path_;
  guint watch_ = 0;
  bool registered_ = false;  // the watcher has the item
  GObjectPtr<GCancellable> registering_;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> make_ayatana_tray_icon(const TrayIconOptions& options, std::string_view app_folder,
                                                         std::function<void(const TrayMenuEvent&)> on_click) {
  if (options.id.empty()) return fail("a tray icon needs an id");
  // Hosts open an indicator's menu on either button; a menu on the right button alone is not to be had.
  if (!options.menu_on_left_click) return fail("app indicators open their menu on a left click too");
  // The runtime folder first (GLib gives the cache folder where XDG_RUNTIME_DIR is not set), then
  // the cache folder; the web view keeps its cache beside, so the icons get a folder of their own.
  const std::string app(app_folder);
  GCharPtr runtime(g_build_filename(g_get_user_runtime_dir(), app.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), app.c_str(), nullptr));
  const std::string bases[] = {runtime.get(), cache.get()};
  auto file = write_tray_icon_file_in_first(options.icon, bases, g_get_tmp_dir(), "tray-icons");
  if (!file) return fail(file.error());
  auto icon = std::make_unique<AyatanaTrayIcon>(std::move(on_click));
  if (auto built = icon->build(options, *file); !built) return fail(built.error());
  return std::unique_ptr<TrayIcon>(std::move(icon));
}

}  // namespace wrenlow::shell
