#include "gtk/gio_single_instance.h"

#include <utility>

namespace wrenlow::shell {

std::string SingleInstance::instance_name(std::string_view identifier, std::string_view data_folder) {
  GCharPtr digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data_folder.data()),
                                              data_folder.size()));
  // Bus name elements may not begin with a digit.
  return std::string(identifier) + ".home_" + std::string(digest.get()).substr(0, 16);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& name, std::function<void()> on_later_start) {
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->on_later_start_ = std::move(on_later_start);
  if (!g_application_id_is_valid(name.c_str())) return instance;
  instance->application_.reset(g_application_new(name.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(instance->application_.get(), "activate", G_CALLBACK(&SingleInstance::on_activate), instance.get());
  GError* raw_error = nullptr;
  // Without a session bus GApplication registers as a lone, non-unique instance.
  if (!g_application_register(instance->application_.get(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    instance->application_.reset();
    return instance;
  }
  if (g_application_get_is_remote(instance->application_.get())) {
    instance->primary_ = false;
    g_application_activate(instance->application_.get());
    // The request must be on the bus before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(instance->application_.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return instance;
}

SingleInstance::~SingleInstance() {
  if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
}

void SingleInstance::on_activate(GApplication*, gpointer data) {
  auto* instance = static_cast<SingleInstance*>(data);
  try {
    if (instance->on_later_start_) instance->on_later_start_();
  } catch (...) {
    // A failing handler must not unwind through GLib.
  }
}

}  // namespace wrenlow::shell
