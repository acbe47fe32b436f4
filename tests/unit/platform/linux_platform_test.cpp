#include "platform/linux/linux_platform.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

// The one place that names the backend: what the page, the user's texts and the update manifest
// are told of the system.
TEST(LinuxPlatform, namesItselfAndTheUpdateTargetOfThisBuild) {
  const platform::SystemNames names = linux_system_names();
  EXPECT_EQ(names.os_name, "linux");
  EXPECT_EQ(names.os_display_name, "Linux");
#if defined(__x86_64__)
  EXPECT_EQ(names.update_target, "linux-x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(names.update_target, "linux-aarch64");
#endif
}

}  // namespace
}  // namespace wrenlow
