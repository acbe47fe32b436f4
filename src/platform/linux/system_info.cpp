#include "platform/system_info.h"

namespace wrenlow::platform {

std::string_view os_name() { return "linux"; }

}  // namespace wrenlow::platform
