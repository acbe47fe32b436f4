/*
 * Adapts a capability set to the router's access check, treating every call as local and using the
 * window label for both window and web view.
 */
#include "shell/capability_check.h"

namespace wrenlow::shell {

AccessCheck capability_access_check(const CapabilitySet& set) {
  return [&set](std::string_view command, std::string_view window) -> std::optional<std::string> {
    const CallOrigin origin{.local = true, .url = {}, .window = window, .webview = window};
    if (auto allowed = authorize_command(set, command, origin); !allowed) return std::move(allowed.error());
    return std::nullopt;
  };
}

}  // namespace wrenlow::shell
