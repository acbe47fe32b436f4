#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/link_opener.h"

namespace wrenlow {

// True only for texts that begin with exactly "http://" or "https://" (byte for byte, so a
// capitalised scheme or a leading blank does not pass).
[[nodiscard]] bool is_web_link(std::string_view url);

// Opens an account link in the user's browser. Anything but a web link is refused before the
// system is touched; the URL is passed on unchanged. `system_name` names the system in the
// opener's failure ("Linux could not open ...").
[[nodiscard]] Status open_external_url(LinkOpener& opener, std::string_view system_name, const std::string& url);

}  // namespace wrenlow
