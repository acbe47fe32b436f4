/*
 * Finds the user's XDG data and config folders and the running program's own path. Both folder
 * lookups read variables through an EnvironmentLookup, which defaults to process_environment; that
 * lookup falls back to the password database only for HOME. xdg_folder takes the XDG variable when
 * it is absolute, else appends the subfolder to an absolute HOME.
 */
#include "platform/linux/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wrenlow {
namespace {

std::optional<std::string> home_from_password_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system gives no size limit; 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir);
}

// The XDG base directory rules: a relative value is invalid and ignored.
Result<std::string> xdg_folder(const EnvironmentLookup& env, const char* variable, const char* below_home) {
  if (auto value = env(variable); value && !value->empty() && value->front() == '/') return *value;
  auto home = env("HOME");
  if (!home || home->empty() || home->front() != '/')
    return fail("cannot find the user's home folder (HOME is not set to an absolute path)");
  std::string folder = *home;
  // HOME=/home/a gives /home/a/.config; HOME=/home/a/ gives the same, with no doubled slash.
  if (folder.back() != '/') folder += '/';
  return folder + below_home;
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  if (std::strcmp(name, "HOME") == 0) return home_from_password_database();
  return std::nullopt;
}

Result<std::string> user_data_home(const EnvironmentLookup& env) {
  return xdg_folder(env, "XDG_DATA_HOME", ".local/share");
}

Result<std::string> user_config_home(const EnvironmentLookup& env) {
  return xdg_folder(env, "XDG_CONFIG_HOME", ".config");
}

Result<std::string> current_executable_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return fail(std::string("cannot find the program's own file: ") + std::strerror(errno));
    // readlink truncates silently, so a result that fills the buffer is retried with twice the
    // size.
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace wrenlow
