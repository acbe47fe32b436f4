#include "platform/environment_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace wrenlow::platform {
namespace {

std::vector<std::string> sorted(std::vector<std::string> entries) {
  std::ranges::sort(entries);
  return entries;
}

// A program the host starts gets the environment as the user gave it: what the host set is
// taken out, what it replaced or removed is put back, and everything else passes unchanged
// (a value holding "=" included).
TEST(EnvironmentChanges, areUndoneForTheProgramsTheHostStarts) {
  const EnvironmentChanges changes = {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt},
                                      {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222"},
                                      {"REPLACED", "users"}};
  const char* const current[] = {"HOME=/home/u", "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1",      "REPLACED=hosts",
                                 "OPTIONS=a=b",  "WEBKIT_SKIA_ENABLE_CPU_RENDERING_X=kept", nullptr};
  EXPECT_EQ(sorted(environment_without(changes, current)),
            sorted({"HOME=/home/u", "OPTIONS=a=b", "WEBKIT_SKIA_ENABLE_CPU_RENDERING_X=kept",
                    "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9222", "REPLACED=users"}));
  EXPECT_EQ(environment_without({}, current).size(), 5u);
}

// The user's own value wins where asked, and only what really changed is recorded, once, with
// the value from before the first change.
TEST(EnvironmentChanges, recordOnlyWhatChangedWithTheUsersValue) {
  const std::string name = "WRENLOW_TEST_ENVIRONMENT_CHANGE";
  ::unsetenv(name.c_str());
  EnvironmentChanges changes;

  unset_environment(changes, name);
  EXPECT_TRUE(changes.empty()) << "nothing was set, so nothing changed";

  ::setenv(name.c_str(), "users", 1);
  set_environment(changes, name, "hosts", true);
  EXPECT_STREQ(std::getenv(name.c_str()), "users");
  EXPECT_TRUE(changes.empty());

  set_environment(changes, name, "hosts", false);
  set_environment(changes, name, "again", false);
  unset_environment(changes, name);
  EXPECT_EQ(std::getenv(name.c_str()), nullptr);
  EXPECT_EQ(changes, (EnvironmentChanges{{name, "users"}}));
}

}  // namespace
}  // namespace wrenlow::platform
