/*
 * Writes, reads and removes a freedesktop autostart entry through the injected FileSystem, its
 * path rebuilt from the environment on every call. autostart_entry_text builds the whole file, and
 * its Exec value passes each argument through quoted_argument, joins them with spaces, and escapes
 * the joined line with string_value. autostart_entry_active reads an existing entry line by line
 * and heeds only keys in the [Desktop Entry] group.
 */
#include "platform/linux/xdg_autostart.h"

#include <utility>

namespace wrenlow {
namespace {

// Characters that make an Exec argument need double quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";
// Characters that must be backslash-escaped inside the double quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

std::string quoted_argument(std::string_view argument) {
  // An empty argument is quoted so it survives as "" instead of vanishing; for example a b becomes
  // "a b", while 50% stays unquoted as 50%%.
  const bool needs_quotes = argument.empty() || argument.find_first_of(kReservedInExec) != std::string_view::npos;
  std::string out;
  if (needs_quotes) out += '"';
  for (char ch : argument) {
    if (ch == '%') {
      out += "%%";  // a single % would start a field code
      continue;
    }
    // Every character in kEscapedInQuotes is also in kReservedInExec, so an unquoted argument
    // never holds one and needs no backslashes.
    if (needs_quotes && kEscapedInQuotes.find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  if (needs_quotes) out += '"';
  return out;
}

// The escapes of a string value, applied after the quoting (so a literal backslash inside quotes
// ends up as four).
std::string string_value(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += ch;
    }
  }
  // Only a leading space becomes \s; spaces elsewhere stay as they are.
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

class XdgAutostart final : public LaunchAtLogin {
 public:
  XdgAutostart(std::shared_ptr<FileSystem> files, AutostartEntry entry, std::string executable, EnvironmentLookup env)
      : files_(std::move(files)), entry_(std::move(entry)), executable_(std::move(executable)), env_(std::move(env)) {}

  Result<bool> is_enabled() override {
    auto path = entry_path();
    if (!path) return fail(path.error());
    auto text = files_->read_file(*path);
    if (!text) return fail(text.error());
    // A missing file reads as disabled, while a read failure is returned as an error.
    return text->has_value() && autostart_entry_active(**text);
  }

  Status enable() override {
    auto path = entry_path();
    if (!path) return fail(path.error());
    std::string executable = executable_;
    // The own executable is looked up only when enabling, so an empty executable_ costs nothing
    // for is_enabled or disable.
    if (executable.empty()) {
      auto own = current_executable_path();
      if (!own) return fail(own.error());
      executable = std::move(*own);
    }
    // The entry is rewritten whole, so one a desktop switched off with Hidden=true comes back
    // active, because the written text has no Hidden key.
    return files_->replace_file(*path, autostart_entry_text(entry_, executable));
  }

  Status disable() override {
    auto path = entry_path();
    if (!path) return fail(path.error());
    return files_->remove_file(*path);
  }

 private:
  Result<std::string> entry_path() const {
    auto config = user_config_home(env_);
    if (!config) return fail(config.error());
    return *config + "/autostart/" + entry_.name + ".desktop";
  }

  std::shared_ptr<FileSystem> files_;
  AutostartEntry entry_;
  std::string executable_;
  EnvironmentLookup env_;
};

}  // namespace

std::string desktop_exec_value(const std::vector<std::string>& command_line) {
  std::string exec;
  for (const std::string& argument : command_line) {
    if (!exec.empty()) exec += ' ';
    exec += quoted_argument(argument);
  }
  // For example, the arguments say and "hi" give say "\"hi\"": the second is quoted because it
  // contains a double quote, and its inner quotes are backslash-escaped.
  return string_value(exec);
}

std::string autostart_entry_text(const AutostartEntry& entry, const std::string& executable) {
  std::vector<std::string> command_line{executable};
  // The executable is always the first word of Exec, with entry.args after it in their given
  // order.
  command_line.insert(command_line.end(), entry.args.begin(), entry.args.end());
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.5\n";
  text += "Name=" + string_value(entry.name) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + string_value(entry.comment) + "\n";
  text += "Exec=" + desktop_exec_value(command_line) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_entry_active(std::string_view text) {
  bool in_main_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without a trailing newline is still read, because find gives npos and the rest
    // becomes empty.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the main group, so keys under [Desktop Action ...] and similar
      // groups are ignored.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    // Values must match exactly after trimming, so Hidden=True does not switch the entry off.
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  // Text with no switch-off key counts as active, including empty text.
  return true;
}

std::unique_ptr<LaunchAtLogin> make_xdg_autostart(std::shared_ptr<FileSystem> files, AutostartEntry entry,
                                                  std::string executable, EnvironmentLookup env) {
  return std::make_unique<XdgAutostart>(std::move(files), std::move(entry), std::move(executable), std::move(env));
}

}  // namespace wrenlow
