#pragma once

#include <string>
#include <string_view>

namespace wrenlow::shell {

// The application's own origin: the custom scheme that serves the embedded assets, with one
// fixed host. Pages, the IPC bridge and navigation are confined to it.
inline constexpr std::string_view kAppScheme = "wrenlow";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "wrenlow://localhost";

// The address of an application page: "index.html" -> "wrenlow://localhost/index.html".
std::string app_url(std::string_view page);

// Whether `uri` lies inside the application origin: exactly the origin, or the origin followed
// by "/", "?" or "#". Anything else (another scheme, host, port or user part) is foreign.
bool is_app_url(std::string_view uri);

}  // namespace wrenlow::shell
