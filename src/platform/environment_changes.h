#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wrenlow::platform {

// A variable the program changed in its own environment for the libraries it hosts (the web
// process inherits it), with the value it had before; none: it was not set.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> before;
  friend bool operator==(const EnvironmentChange&, const EnvironmentChange&) = default;
};
using EnvironmentChanges = std::vector<EnvironmentChange>;

// Sets `name` to `value` and records the change, unless `keep_set` and the variable is set
// already (the user's choice wins). Only while the process has a single thread: setenv races
// every getenv of other threads.
void set_environment(EnvironmentChanges& changes, const std::string& name, const std::string& value, bool keep_set);
// Unsets `name` and records the change, where it was set. The same rule about threads.
void unset_environment(EnvironmentChanges& changes, const std::string& name);

// `current` ("NAME=VALUE" entries, ended by a null, as environ) with every change undone: the
// environment of a program the host starts, which must not inherit what was set for the host.
[[nodiscard]] std::vector<std::string> environment_without(const EnvironmentChanges& changes,
                                                           const char* const* current);

}  // namespace wrenlow::platform
