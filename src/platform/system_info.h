#pragma once

#include <string_view>

namespace wrenlow::platform {

// The name of the operating system this build runs on, in lower case ("linux").
std::string_view os_name();

// The same system as the user's texts name it ("Linux").
std::string_view os_display_name();

}  // namespace wrenlow::platform
