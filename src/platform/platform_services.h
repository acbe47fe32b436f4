#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/credential_store.h"
#include "platform/environment_changes.h"
#include "platform/file_system.h"
#include "platform/foreground_window.h"
#include "platform/global_shortcuts.h"
#include "platform/input_simulator.h"
#include "platform/installer_launcher.h"
#include "platform/launch_at_login.h"
#include "platform/link_opener.h"
#include "platform/system_info.h"

namespace wrenlow {

// What a platform needs to know of the program to make its services.
struct ProgramIdentity {
  std::string name;         // the product name, under which the program starts at login
  std::string description;  // one line saying what it is
  // What the program set in its environment for itself: the programs it starts (the browser of a
  // link, the installer) get the environment without it.
  platform::EnvironmentChanges environment_changes{};
};

// Every OS service of one platform, made together by that platform's factory
// (platform/linux/linux_platform.h) and handed to run, which registers them.
struct PlatformServices {
  std::unique_ptr<CredentialStore> credential_store;
  std::unique_ptr<ForegroundWindow> foreground;
  InputSimulatorFactory create_input;
  std::unique_ptr<LinkOpener> link_opener;
  std::unique_ptr<GlobalShortcuts> global_shortcuts;
  std::unique_ptr<LaunchAtLogin> launch_at_login;
  std::unique_ptr<platform::InstallerLauncher> installer_launcher;
  std::shared_ptr<FileSystem> files;
  Result<std::string> data_home;  // the user's data folder, or why it could not be found
  // Gives back what the services took from the desktop for the program's life (key codes the
  // input simulators mapped to characters); run once, just before the process ends.
  std::function<void()> give_back;
  platform::SystemNames system{};  // what the platform calls itself, for the page, texts and updates
};

// A platform's factory: makes the services; none of them touches the OS before its first use.
using PlatformFactory = PlatformServices (*)(const ProgramIdentity& program);

}  // namespace wrenlow
