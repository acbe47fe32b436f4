#include "platform/linux/linux_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/linux/detached_installer_launcher.h"
#include "platform/linux/gio_link_opener.h"
#include "platform/linux/posix_file_system.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/user_folders.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "platform/linux/xdg_autostart.h"

namespace wrenlow {

namespace {

// The installed launcher of a build against the local account service starts the service beside
// the program and names itself here, so launch at login starts the launcher rather than the bare
// program (which would find no service). Empty: the program itself.
std::string autostart_executable() {
  const char* launcher = std::getenv("WRENLOW_LAUNCHER");
  if (launcher == nullptr || launcher[0] != '/' || ::access(launcher, X_OK) != 0) return {};
  return launcher;
}

}  // namespace

platform::SystemNames linux_system_names() {
#if defined(__x86_64__)
  constexpr const char* kUpdateTarget = "linux-x86_64";
#elif defined(__aarch64__)
  constexpr const char* kUpdateTarget = "linux-aarch64";
#else
#error "no update target for this architecture"
#endif
  return {.os_name = "linux", .os_display_name = "Linux", .update_target = kUpdateTarget};
}

PlatformServices make_linux_platform(const ProgramIdentity& program) {
  // One X connection, opened at the first control request, serves the foreground-window query
  // and the per-request input simulators.
  std::shared_ptr<X11Session> x11 = make_x11_session();
  std::shared_ptr<FileSystem> files = make_posix_file_system();
  AutostartEntry autostart{.name = program.name, .comment = program.description, .args = {}};
  return PlatformServices{
      .credential_store = std::make_unique<SecretServiceStore>(),
      .foreground = make_x11_foreground_window(x11),
      .create_input = make_x11_input_simulator_factory(x11),
      .link_opener = make_gio_link_opener(program.environment_changes),
      .global_shortcuts = make_x11_global_shortcuts(),
      .launch_at_login = make_xdg_autostart(files, std::move(autostart), autostart_executable()),
      .installer_launcher =
          std::make_unique<platform::DetachedInstallerLauncher>(std::string(), program.environment_changes),
      .files = files,
      .data_home = user_data_home(),
      .give_back = [x11] { give_back_borrowed_keycodes(*x11); },
      .system = linux_system_names(),
  };
}

}  // namespace wrenlow
