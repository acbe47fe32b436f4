#pragma once

#include <string>

namespace wrenlow::platform {

// What the platform the program runs on calls itself, given by the platform's factory
// (platform_services.h), so that no layer above it names a backend.
struct SystemNames {
  std::string os_name;          // in lower case, as the page is told it ("linux")
  std::string os_display_name;  // as the user's texts name it ("Linux")
  std::string update_target;    // this build's key in the update manifest's "platforms" ("linux-x86_64")
  friend bool operator==(const SystemNames&, const SystemNames&) = default;
};

}  // namespace wrenlow::platform
