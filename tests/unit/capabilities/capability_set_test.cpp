#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fakes/compressed_asset_set.h"
#include "shell/app_context.h"
#include "shell/capability_set.h"

namespace wrenlow {
namespace {

// Every command the page may call, by module, as the program's capability grants them.
const std::vector<std::string> kGranted = [] {
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> modules = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"autostart", {"disable", "enable", "is_enabled"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"global-shortcut", {"register", "unregister"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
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
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
        "set", "values"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_always_on_top",
        "set_focus",
        "set_focusable",
        "set_position",
        "set_size",
        "show",
        "theme",
        "title"}},
  };
  std::vector<std::string> all;
  for (const auto& [module, commands] : modules)
    for (std::string_view command : commands)
      all.push_back("plugin:" + std::string(module) + "|" + std::string(command));
  return all;
}();

CallOrigin local_window(std::string_view label) {
  return CallOrigin{.local = true, .url = {}, .window = label, .webview = label};
}

TEST(CapabilitySet, holdsExactlyTheGrantedCommandsEachWithOneLocalGrantForMainAndMapper) {
  const CapabilitySet set = resolved_capability_set();

  ASSERT_EQ(kGranted.size(), 121u);
  ASSERT_EQ(set.allowed.size(), 121u);
  for (const std::string& identifier : kGranted) {
    const auto entry = set.allowed.find(identifier);
    ASSERT_NE(entry, set.allowed.end()) << identifier;
    const bool monitor_query =
        identifier == "plugin:window|available_monitors" || identifier == "plugin:window|current_monitor";
    EXPECT_EQ(entry->second.size(), monitor_query ? 2u : 1u) << identifier;
    for (const CapabilitySet::Grant& grant : entry->second) {
      EXPECT_TRUE(grant.local) << identifier;
      EXPECT_TRUE(grant.remote_urls.empty()) << identifier;
      EXPECT_EQ(grant.window_patterns, (std::vector<std::string>{"main", "mapper"})) << identifier;
      EXPECT_TRUE(grant.webview_patterns.empty()) << identifier;
      EXPECT_FALSE(grant.scope.has_value()) << identifier;
    }
  }
  EXPECT_TRUE(set.denied.empty());
  EXPECT_TRUE(set.command_scopes.empty());
  EXPECT_TRUE(set.global_scopes.empty());
}

TEST(CapabilitySet, allowsEveryGrantedCommandToMainAndToMapper) {
  const CapabilitySet set = resolved_capability_set();
  for (const std::string& identifier : kGranted) {
    EXPECT_TRUE(authorize_command(set, identifier, local_window("main"))) << identifier;
    EXPECT_TRUE(authorize_command(set, identifier, local_window("mapper"))) << identifier;
  }
}

TEST(CapabilitySet, refusesCommandsOutsideTheSetWithTheAclText) {
  const CapabilitySet set = resolved_capability_set();
  const std::string_view refused[] = {
      "plugin:window|hide",
      "plugin:window|minimize",
      "plugin:window|maximize",
      "plugin:window|set_title",
      "plugin:window|set_min_size",
      "plugin:window|set_resizable",
      "plugin:window|set_decorations",
      "plugin:window|set_ignore_cursor_events",
      "plugin:window|start_dragging",
      "plugin:window|create",
      "plugin:webview|create_webview",
      "plugin:webview|print",
      "plugin:webview|set_webview_size",
      "plugin:webview|set_webview_position",
      "plugin:webview|set_webview_focus",
      "plugin:webview|set_webview_zoom",
      "plugin:webview|set_webview_background_color",
      "plugin:webview|set_webview_auto_resize",
      "plugin:app|app_hide",
      "plugin:app|app_show",
      "plugin:app|set_app_theme",
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:updater|download_and_install",
      "plugin:opener|open_url",
      "plugin:opener|open_path",
      "plugin:opener|reveal_item_in_dir",
      "plugin:global-shortcut|is_registered",
      "plugin:global-shortcut|register_all",
      "plugin:global-shortcut|unregister_all",
      "plugin:store|",
      "plugin:Store|load",
      "plugin:store|load ",
  };
  for (std::string_view identifier : refused) {
    for (std::string_view window : {"main", "mapper"}) {
      const Status decision = authorize_command(set, identifier, local_window(window));
      ASSERT_FALSE(decision) << identifier;
      EXPECT_EQ(decision.error(), "Command " + std::string(identifier) + " not allowed by ACL");
    }
  }
}

TEST(CapabilitySet, refusesEveryCommandToWindowsOfAnyOtherLabel) {
  const CapabilitySet set = resolved_capability_set();
  for (std::string_view window : {"main2", "Main", "mapper ", "mai", "", "automation-1", "*"}) {
    for (const std::string& identifier : kGranted) {
      const Status decision = authorize_command(set, identifier, local_window(window));
      ASSERT_FALSE(decision) << identifier << " for window \"" << window << "\"";
      EXPECT_EQ(decision.error(), not_allowed_text(identifier));
    }
  }
}

TEST(CapabilitySet, refusesEveryCommandToARemotePage) {
  const CapabilitySet set = resolved_capability_set();
  const CallOrigin remote{.local = false, .url = "https://example.com/", .window = "main", .webview = "main"};
  for (const std::string& identifier : kGranted) EXPECT_FALSE(authorize_command(set, identifier, remote)) << identifier;
}

TEST(CapabilitySet, deniedTableWinsOverAGrant) {
  CapabilitySet set = resolved_capability_set();
  set.denied.insert("plugin:store|load");
  const Status decision = authorize_command(set, "plugin:store|load", local_window("main"));
  ASSERT_FALSE(decision);
  EXPECT_EQ(decision.error(), "Command plugin:store|load not allowed by ACL");
  EXPECT_TRUE(authorize_command(set, "plugin:store|get", local_window("main")));
}

TEST(CapabilitySet, remoteGrantsMatchTheirUrlPatternsOnly) {
  CapabilitySet set;
  set.allowed["plugin:event|emit"].push_back({.local = false,
                                              .remote_urls = {"https://*.example.com/*"},
                                              .window_patterns = {"main"},
                                              .webview_patterns = {},
                                              .scope = std::nullopt});
  const auto from = [](std::string_view url, bool local) {
    return CallOrigin{.local = local, .url = url, .window = "main", .webview = "main"};
  };
  EXPECT_TRUE(authorize_command(set, "plugin:event|emit", from("https://app.example.com/page", false)));
  EXPECT_FALSE(authorize_command(set, "plugin:event|emit", from("https://example.org/page", false)));
  EXPECT_FALSE(authorize_command(set, "plugin:event|emit", from("wrenlow://localhost/", true)));
}

TEST(GlobMatches, matchesWholeLabels) {
  struct Case {
    std::string_view pattern, text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},   {"main", "main2", false}, {"main", "mai", false},   {"main", "", false},
      {"*", "", true},          {"*", "anything", true},  {"map*", "mapper", true}, {"map*", "amapper", false},
      {"m?in", "main", true},   {"m?in", "min", false},   {"*er", "mapper", true},  {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false}, {"**", "x", true},        {"", "", true},           {"", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(BuildContext, carriesTheResolvedCapabilitySet) {
  testing::CompressedAssetSet files;
  files.add("/index.html", "<p>start</p>");
  const AppContext context = build_context(files.set());
  EXPECT_EQ(context.capabilities.allowed.size(), 121u);
  EXPECT_TRUE(authorize_command(context.capabilities, "plugin:store|load", local_window("main")));
}

}  // namespace
}  // namespace wrenlow
