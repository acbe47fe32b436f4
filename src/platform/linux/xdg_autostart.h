#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/launch_at_login.h"
#include "platform/linux/user_folders.h"

namespace wrenlow {

// Launch at login on a freedesktop.org desktop: the autostart entry
// {config folder}/autostart/{name}.desktop, which the session starts at login.
struct AutostartEntry {
  std::string name;               // the product name: the file's name and the entry's Name
  std::string comment;            // the entry's Comment
  std::vector<std::string> args;  // extra command-line arguments after the executable
};

// The Exec value for a command line: each argument quoted where the Desktop Entry Specification
// requires it, '%' doubled, and the result escaped as a string value.
[[nodiscard]] std::string desktop_exec_value(const std::vector<std::string>& command_line);

// The whole entry that starts `executable` with `entry.args`.
[[nodiscard]] std::string autostart_entry_text(const AutostartEntry& entry, const std::string& executable);

// Whether an entry's text still starts the program: desktops switch an entry off with
// Hidden=true or X-GNOME-Autostart-enabled=false instead of removing it.
[[nodiscard]] bool autostart_entry_active(std::string_view text);

// `executable` empty means this process's own executable (/proc/self/exe). The folder is looked up
// on every call, so a changed environment is followed.
[[nodiscard]] std::unique_ptr<LaunchAtLogin> make_xdg_autostart(std::shared_ptr<FileSystem> files, AutostartEntry entry,
                                                                std::string executable = {},
                                                                EnvironmentLookup env = process_environment);

}  // namespace wrenlow
