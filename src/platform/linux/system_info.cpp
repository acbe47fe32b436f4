/*
 * Reports the operating system's fixed short name and display name for Linux.
 */
#include "platform/system_info.h"

namespace wrenlow::platform {

std::string_view os_name() { return "linux"; }

std::string_view os_display_name() { return "Linux"; }

}  // namespace wrenlow::platform
