#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace wrenlow {

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, with HOME falling back to the user's entry in the password database.
std::optional<std::string> process_environment(const char* name);

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
[[nodiscard]] Result<std::string> user_data_home(const EnvironmentLookup& env = process_environment);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
[[nodiscard]] Result<std::string> user_config_home(const EnvironmentLookup& env = process_environment);

// The absolute path of the running executable (/proc/self/exe).
[[nodiscard]] Result<std::string> current_executable_path();

}  // namespace wrenlow
