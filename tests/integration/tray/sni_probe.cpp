// The desktop's side of a tray icon on the session bus, for the tray tests. Prints JSON lines.
//
//   sni_probe watch               a StatusNotifierWatcher: prints {"ready":true} once it owns its
//                                 name, then {"registered":{"sender":..,"service":..}} for each item
//                                 that registers; runs until SIGTERM or SIGINT
//   sni_probe item BUS PATH       the org.kde.StatusNotifierItem properties of the item
//   sni_probe menu BUS PATH       the top level of the com.canonical.dbusmenu menu at PATH:
//                                 [{"id":..,"type":..,"label":..,"enabled":..,"visible":..}, ...]
//   sni_probe click BUS PATH ID   sends the menu item the "clicked" event, as a host does on a click

#include <gio/gio.h>
#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// Deleter for VariantPtr: each GVariant this file gets back from a call, a child lookup or an
// unboxing carries its own reference, and the pointer drops that reference when it leaves scope.
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
// ConnectionPtr drops the reference g_bus_get_sync handed out once the command that opened the bus
// returns.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
// ErrorPtr takes the GError a failed GLib call filled in, so its message can be read inline in the
// text passed to die.
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Each result is one JSON line, flushed at once so that a test reading the pipe sees it, such as
// the ready line, while the process is still running.
void print(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Failures go to stdout as an {"error": ...} line, on the stream the test already reads, and the
// process ends with status 1; because every failure path here ends in die, callers of session_bus
// and call never receive null.
[[noreturn]] void die(const std::string& message) {
  print({{"error", message}});
  std::exit(1);
}

ConnectionPtr session_bus() {
  GError* error = nullptr;
  ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) die(std::string("no session bus: ") + ErrorPtr(error)->message);
  return bus;
}

// Synchronous call with a 5000 ms timeout that takes ownership of the floating args. Its error
// text names the method, e.g. "com.canonical.dbusmenu.GetLayout: " followed by GLib's message.
VariantPtr call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                GVariant* args) {
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(bus, name, path, interface, method, args, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error));
  if (!reply) die(std::string(interface) + "." + method + ": " + ErrorPtr(error)->message);
  return reply;
}

// Boxed variants are unwrapped recursively. Strings, object paths, booleans, int32 and uint32
// become plain JSON values; any other type, such as an icon's pixmap array, becomes GVariant's
// annotated text, so the value still shows up, only as a string.
json to_json(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    VariantPtr inner(g_variant_get_variant(value));
    return to_json(inner.get());
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return static_cast<bool>(g_variant_get_boolean(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
  gchar* text = g_variant_print(value, TRUE);
  std::string printed = text;
  g_free(text);
  return printed;
}

// --- the watcher -------------------------------------------------------------------------------

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Registered items in the order they first registered, as reported by the
// RegisteredStatusNotifierItems property.
std::vector<std::string> g_items;

// Only RegisterStatusNotifierItem is acted on; a host's registration, or any other method, just
// gets the empty reply at the end.
void on_watcher_call(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                     const gchar* method, GVariant* args, GDBusMethodInvocation* invocation, gpointer) {
  if (g_str_equal(method, "RegisterStatusNotifierItem")) {
    const gchar* service = nullptr;
    g_variant_get(args, "(&s)", &service);
    // Items name themselves by object path (the sender is then the bus name) or by bus name.
    const std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
    // Like the desktops' watchers, one entry per item however often it registers.
    if (std::find(g_items.begin(), g_items.end(), item) == g_items.end()) g_items.push_back(item);
    // The line shows the service exactly as the item sent it, while the signal and g_items carry
    // the combined name, e.g. sender ":1.42" with path "/StatusNotifierItem" gives
    // ":1.42/StatusNotifierItem".
    print({{"registered", {{"sender", sender}, {"service", service}}}});
    g_dbus_connection_emit_signal(bus, nullptr, path, interface, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item.c_str()), nullptr);
  }
  // Every method of this interface returns nothing, so each call gets an empty reply, which also
  // covers a duplicate registration.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// A host is always reported as present and the protocol version as 0; any other property name is
// answered with the item list.
GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer) {
  if (g_str_equal(name, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(TRUE);
  if (g_str_equal(name, "ProtocolVersion")) return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : g_items) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

// The object is exported before the name is requested, so an item that sees the name appear
// already finds the watcher answering at /StatusNotifierWatcher.
int watch() {
  ConnectionPtr bus = session_bus();
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
  if (!node) die(std::string("watcher interface: ") + ErrorPtr(error)->message);
  static const GDBusInterfaceVTable vtable{on_watcher_call, on_watcher_property, nullptr, {}};
  if (g_dbus_connection_register_object(bus.get(), "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr,
                                        nullptr, &error) == 0)
    die(std::string("cannot export the watcher: ") + ErrorPtr(error)->message);
  // Because the request is not queued, the name is either owned at once or refused; reply 1 means
  // this process became the primary owner, and any other reply ends the run.
  VariantPtr owned(call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */)));
  guint32 result = 0;
  g_variant_get(owned.get(), "(u)", &result);
  if (result != 1) die("the watcher name is taken");
  // Printed only once the name is owned, so a test that waits for this line can start items right
  // away.
  print({{"ready", true}});

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  // SIGTERM and SIGINT stop the loop instead of killing the process, so the cleanup below runs and
  // the exit status is 0.
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(node);
  return 0;
}

// --- the host's calls --------------------------------------------------------------------------

int item(const char* name, const char* path) {
  // GetAll replies with a one-element tuple whose child 0 is the a{sv} dictionary of every item
  // property.
  ConnectionPtr bus = session_bus();
  VariantPtr reply(call(bus.get(), name, path, "org.freedesktop.DBus.Properties", "GetAll",
                        g_variant_new("(s)", "org.kde.StatusNotifierItem")));
  VariantPtr properties(g_variant_get_child_value(reply.get(), 0));
  json out = json::object();
  GVariantIter iter;
  g_variant_iter_init(&iter, properties.get());
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The key is borrowed from the dictionary; the value is a new reference, and owned releases it
  // on each pass.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    VariantPtr owned(value);
    out[key] = to_json(value);
  }
  print(out);
  return 0;
}

// GetLayout from id 0 (the root) with depth -1 and an empty property list asks for the whole tree
// with all properties, but only the root's direct children are printed.
int menu(const char* name, const char* path) {
  ConnectionPtr bus = session_bus();
  const gchar* none[] = {nullptr};
  VariantPtr reply(
      call(bus.get(), name, path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none)));
  // (u revision, (i id, a{sv} properties, av children))
  VariantPtr root(g_variant_get_child_value(reply.get(), 1));
  VariantPtr children(g_variant_get_child_value(root.get(), 2));
  json out = json::array();
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    // The children come as av, so each entry has to be unboxed before it can be taken apart as (i
    // a{sv} av).
    VariantPtr boxed(g_variant_get_child_value(children.get(), i));
    VariantPtr child(g_variant_get_variant(boxed.get()));
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* grandchildren = nullptr;
    g_variant_get(child.get(), "(i@a{sv}@av)", &id, &props, &grandchildren);
    VariantPtr owned_props(props);
    VariantPtr owned_children(grandchildren);
    // Properties at their default value are left out of the layout.
    json entry{{"id", id}, {"type", "standard"}, {"label", ""}, {"enabled", true}, {"visible", true}};
    GVariantIter iter;
    g_variant_iter_init(&iter, props);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // Properties the item sent overwrite the defaults above; keys without a default, such as a
    // shortcut or icon, are added as they come.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      VariantPtr owned(value);
      entry[key] = to_json(value);
    }
    // A submenu is shown only by its number of entries, e.g. 3; entries without children show 0.
    entry["children"] = g_variant_n_children(grandchildren);
    out.push_back(entry);
  }
  print(out);
  return 0;
}

// Sends Event(id, "clicked", int32 0, timestamp 0). The empty reply only shows that the item
// accepted the event, and std::atoi turns text that is not a number into id 0, the root.
int click(const char* name, const char* path, const char* id) {
  ConnectionPtr bus = session_bus();
  VariantPtr reply(call(bus.get(), name, path, "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", std::atoi(id), "clicked", g_variant_new_int32(0), 0u)));
  print({{"ok", true}});
  return 0;
}

}  // namespace

// The mode and the exact argument count must both match; anything else prints the usage line and
// exits with 2, which keeps it apart from die's 1.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "watch" && argc == 2) return watch();
  if (mode == "item" && argc == 4) return item(argv[2], argv[3]);
  if (mode == "menu" && argc == 4) return menu(argv[2], argv[3]);
  if (mode == "click" && argc == 5) return click(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: sni_probe watch | item BUS PATH | menu BUS PATH | click BUS PATH ID\n");
  return 2;
}
