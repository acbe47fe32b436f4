/*
 * Writes an installer into a freshly made private folder and starts it detached with posix_spawn.
 * launch makes the folder, writes the bytes through write_all into a file it creates exclusively,
 * closes it, then builds the spawn's file actions, attributes, argv and environment and spawns.
 * FileDescriptor, FolderCleanup, SpawnActions and SpawnAttributes are scope guards, so every early
 * return closes the file, frees the spawn objects and removes the folder; only a successful spawn
 * keeps the folder.
 */
#include "platform/linux/detached_installer_launcher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

// The program's own environment, the starting point for the one the installer gets.
extern char** environ;

namespace wrenlow::platform {
namespace {

constexpr const char* kInstallerName = "wrenlow-installer";

std::string system_error(const char* what, int code) { return std::string(what) + ": " + std::strerror(code); }

// A relative or empty TMPDIR is ignored, so the folder always gets an absolute path.
std::string default_temp_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// write may take only part of the span; the loop advances past what was written and retries after
// a signal interruption.
Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("the installer could not be written", errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Removes the private folder again unless the installer was started from it.
struct FolderCleanup {
  std::string folder;
  bool keep = false;
  ~FolderCleanup() {
    if (keep || folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Init and destroy pair up in scope, so the spawn objects are freed on every return.
struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
};
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
};

}  // namespace

DetachedInstallerLauncher::DetachedInstallerLauncher(std::string temp_root, EnvironmentChanges host_environment)
    : temp_root_(std::move(temp_root)), host_environment_(std::move(host_environment)) {}

Status DetachedInstallerLauncher::launch(std::span<const std::uint8_t> installer,
                                         std::span<const std::string> arguments) {
  // mkdtemp makes the folder atomically with mode 0700 under a name nobody could have prepared.
  std::string pattern = (temp_root_.empty() ? default_temp_root() : temp_root_) + "/wrenlow-update-XXXXXX";
  std::vector<char> folder_name(pattern.begin(), pattern.end());
  folder_name.push_back('\0');
  if (!::mkdtemp(folder_name.data())) return fail(system_error("no private folder for the installer", errno));
  // From here on, any early return removes the folder and whatever was written into it.
  FolderCleanup cleanup{folder_name.data()};
  const std::string path = cleanup.folder + "/" + kInstallerName;

  {
    // O_EXCL and O_NOFOLLOW refuse a name that already exists or is a symbolic link; O_CLOEXEC
    // keeps the descriptor out of any child.
    FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700)};
    if (file.fd < 0) return fail(system_error("the installer could not be created", errno));
    if (auto written = write_all(file.fd, installer); !written) return written;
    // Closed explicitly rather than by the guard, so a close failure is reported and the file is
    // no longer open for writing when it is executed.
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return fail(system_error("the installer could not be written", errno));
  }

  SpawnActions actions;
  // The child's standard input and output go to /dev/null, standard error duplicates output, every
  // other descriptor is closed, and it starts in the private folder.
  posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.value, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.value, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);
  posix_spawn_file_actions_addchdir_np(&actions.value, cleanup.folder.c_str());

  // A session of its own, so the installer survives the program and its terminal; default signal
  // handling and an empty mask, whatever the program had set up.
  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  sigfillset(&all_signals);
  posix_spawnattr_setsigmask(&attributes.value, &no_signals);
  posix_spawnattr_setsigdefault(&attributes.value, &all_signals);
  posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // argv[0] is the installer's own path, followed by the caller's arguments unchanged.
  std::vector<std::string> argv_text{path};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into argv_text, which must stay alive until posix_spawn returns.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // glibc's posix_spawn reports a failed exec of the child as its own error.
  std::vector<std::string> environment_text = environment_without(host_environment_, environ);
  std::vector<char*> environment;
  for (std::string& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  // posix_spawn returns the error number itself instead of setting errno, hence rc in the message.
  int rc = ::posix_spawn(&pid, path.c_str(), &actions.value, &attributes.value, argv.data(), environment.data());
  if (rc != 0) return fail(system_error("the installer could not be started", rc));
  cleanup.keep = true;  // the installer runs from the folder; it removes it when done
  return {};
}

}  // namespace wrenlow::platform
