#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace wrenlow {

// Which of the shell's and plug-ins' commands ("plugin:window|set_size") a window may call.
// Resolved when the program is built (see resolved_capability_set); nothing changes it at run
// time. The program's own commands are outside it.
struct CapabilitySet {
  struct Grant {
    bool local = true;                          // pages the program serves itself
    std::vector<std::string> remote_urls;       // URL glob patterns of remote pages; none here
    std::vector<std::string> window_patterns;   // globs matched against the calling window's label
    std::vector<std::string> webview_patterns;  // globs matched against the calling web view's label
    std::optional<std::size_t> scope;           // index into command_scopes; none here
  };
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::set<std::string, std::less<>> denied;
  std::vector<nlohmann::ordered_json> command_scopes;
  std::vector<nlohmann::ordered_json> global_scopes;
};

// Where a shell command call comes from.
struct CallOrigin {
  bool local = true;         // the page is one the program serves (its own origin)
  std::string_view url;      // the page's address, for remote patterns
  std::string_view window;   // label of the calling window
  std::string_view webview;  // label of the calling web view
};

// "Command {identifier} not allowed by ACL"
std::string not_allowed_text(std::string_view identifier);

// Whether `origin` may call `identifier`: refused when it is denied, else allowed when one of its
// grants matches the page's context and the window (or web view) label; otherwise refused with
// not_allowed_text.
Status authorize_command(const CapabilitySet& set, std::string_view identifier, const CallOrigin& origin);

// Glob match of a whole text: '*' any run of characters, '?' one character, anything else itself.
bool glob_matches(std::string_view pattern, std::string_view text);

// The program's capability: one local grant for the windows "main" and "mapper" on every command
// the page may use (capability_table.cpp).
CapabilitySet resolved_capability_set();

}  // namespace wrenlow
