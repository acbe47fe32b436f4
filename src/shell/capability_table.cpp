/*
 * Builds the program's capability set from static tables. Each Permission pairs a module with a
 * list of command names; resolving forms "plugin:{module}|{command}" for every name and appends
 * one fresh grant to that identifier. Every grant is local-only and lists the windows "main" and
 * "mapper" as window patterns, with no web view patterns, so access turns only on the calling
 * window's label. Nothing is denied and no scopes are filled, so the set's denied list and scope
 * lists stay empty.
 */
#include <span>
#include <string_view>

#include "shell/capability_set.h"

// The program's one capability, compiled in. It is written the way it is composed, permission by
// permission; resolving it gives every command one grant per permission that names it, so the
// two monitor queries, named again at the end, carry two identical grants.

namespace wrenlow {
namespace {

using Commands = std::span<const std::string_view>;

// Commands is a span over a static array, so a Permission holds no storage of its own and the
// table can be constexpr.
struct Permission {
  std::string_view module;  // the identifier's module: "plugin:{module}|{command}"
  Commands commands;
};

// Default sets of the shell's core modules.
constexpr std::string_view kPathDefault[] = {"basename", "dirname",   "extname", "is_absolute",
                                             "join",     "normalize", "resolve", "resolve_directory"};
// "emit" here resolves to "plugin:event|emit".
constexpr std::string_view kEventDefault[] = {"emit", "emit_to", "listen", "unlisten"};
// Every read-only query of a window, and the title-bar double click.
constexpr std::string_view kWindowDefault[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};
constexpr std::string_view kWebviewDefault[] = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                                "webview_size"};
constexpr std::string_view kAppDefault[] = {"bundle_type",       "identifier",      "name",
                                            "register_listener", "remove_listener", "supports_multiple_windows",
                                            "version",           "shell_version"};
// "new" also appears under menu and tray; the module prefix keeps the three identifiers apart.
constexpr std::string_view kImageDefault[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// Resolves to "plugin:resources|close", an identifier apart from the window module's "close".
constexpr std::string_view kResourcesDefault[] = {"close"};
constexpr std::string_view kMenuDefault[] = {"append",
                                             "create_default",
                                             "get",
                                             "insert",
                                             "is_checked",
                                             "is_enabled",
                                             "items",
                                             "new",
                                             "popup",
                                             "prepend",
                                             "remove",
                                             "remove_at",
                                             "set_accelerator",
                                             "set_as_app_menu",
                                             "set_as_help_menu_for_nsapp",
                                             "set_as_window_menu",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_checked",
                                             "set_enabled",
                                             "set_icon",
                                             "set_text",
                                             "text"};
constexpr std::string_view kTrayDefault[] = {"get_by_id",
                                             "new",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_menu",
                                             "set_show_menu_on_left_click",
                                             "set_temp_dir_path",
                                             "set_title",
                                             "set_tooltip",
                                             "set_visible"};

// Default sets of the plug-ins.
constexpr std::string_view kAutostartDefault[] = {"enable", "disable", "is_enabled"};
constexpr std::string_view kStoreDefault[] = {"clear",  "delete", "entries", "get",   "get_store", "has", "keys",
                                              "length", "load",   "reload",  "reset", "save",      "set", "values"};

// Commands granted one by one.
constexpr std::string_view kRegister[] = {"register"};
constexpr std::string_view kUnregister[] = {"unregister"};
// Granted under the webview module, so its identifier is "plugin:webview|create_webview_window".
constexpr std::string_view kCreateWebviewWindow[] = {"create_webview_window"};
constexpr std::string_view kCenter[] = {"center"};
constexpr std::string_view kClose[] = {"close"};
constexpr std::string_view kDestroy[] = {"destroy"};
constexpr std::string_view kSetAlwaysOnTop[] = {"set_always_on_top"};
constexpr std::string_view kSetFocus[] = {"set_focus"};
constexpr std::string_view kSetFocusable[] = {"set_focusable"};
constexpr std::string_view kSetPosition[] = {"set_position"};
constexpr std::string_view kSetSize[] = {"set_size"};
constexpr std::string_view kShow[] = {"show"};
// These two names already appear in kWindowDefault under the same module, so their rows add a
// second grant to an existing identifier.
constexpr std::string_view kAvailableMonitors[] = {"available_monitors"};
constexpr std::string_view kCurrentMonitor[] = {"current_monitor"};

// Row order only sets the order of grants within one identifier, and those grants are all alike;
// the map sorts identifiers regardless. Resolved, the rows give 123 grants over 121 identifiers.
constexpr Permission kCapabilityPermissions[] = {
    {"path", kPathDefault},
    {"event", kEventDefault},
    {"window", kWindowDefault},
    {"webview", kWebviewDefault},
    {"app", kAppDefault},
    {"image", kImageDefault},
    {"resources", kResourcesDefault},
    {"menu", kMenuDefault},
    {"tray", kTrayDefault},
    {"autostart", kAutostartDefault},
    {"store", kStoreDefault},
    {"global-shortcut", kRegister},
    {"global-shortcut", kUnregister},
    {"webview", kCreateWebviewWindow},
    {"window", kCenter},
    {"window", kClose},
    {"window", kDestroy},
    {"window", kSetAlwaysOnTop},
    {"window", kSetFocus},
    {"window", kSetFocusable},
    {"window", kSetPosition},
    {"window", kSetSize},
    {"window", kShow},
    {"window", kAvailableMonitors},
    {"window", kCurrentMonitor},
};

// Used as glob patterns but holding no '*' or '?', so each matches only that exact label.
constexpr std::string_view kCapabilityWindows[] = {"main", "mapper"};

// A fresh grant per identifier, with remote_urls and webview_patterns empty and no scope.
CapabilitySet::Grant capability_grant() {
  CapabilitySet::Grant grant;
  grant.local = true;
  grant.window_patterns.assign(std::begin(kCapabilityWindows), std::end(kCapabilityWindows));
  return grant;
}

}  // namespace

CapabilitySet resolved_capability_set() {
  CapabilitySet set;
  for (const Permission& permission : kCapabilityPermissions) {
    for (std::string_view command : permission.commands) {
      // The row {"window", kSetSize} gives "plugin:window|set_size".
      std::string identifier = "plugin:" + std::string(permission.module) + "|" + std::string(command);
      // operator[] creates an empty grant list for a new identifier, so a repeated identifier
      // appends a grant instead of replacing its list.
      set.allowed[std::move(identifier)].push_back(capability_grant());
    }
  }
  return set;
}

}  // namespace wrenlow
