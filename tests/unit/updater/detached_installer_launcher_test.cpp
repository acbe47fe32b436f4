/*
 * Tests DetachedInstallerLauncher by launching small shell scripts as the installer inside a fresh
 * temporary root. Each script writes what it sees to marker.part and then renames it to marker, so
 * read_marker only ever reads a complete file. The tests cover the private folder, the modes, the
 * file name and working directory, arguments passed without a shell, the environment handed back
 * to the user's values, and a failed start that leaves no folder.
 */
#include "platform/linux/detached_installer_launcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace wrenlow::platform {
namespace {

namespace fs = std::filesystem;

class DetachedInstaller : public ::testing::Test {
 protected:
  DetachedInstaller() {
    std::string pattern = (fs::temp_directory_path() / "wrenlow-launcher-test-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so the pattern has to be a writable buffer.
    root_ = mkdtemp(pattern.data());
  }
  ~DetachedInstaller() override { fs::remove_all(root_); }

  static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
  std::string read_marker() {
    const fs::path marker = root_ / "marker";
    // Up to 500 tries of 10 ms each, about five seconds, because launch may return before the
    // script has run.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(marker);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Lists only folders, the ones the launcher made; the marker files are skipped.
  std::vector<fs::path> folders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root_))
      if (entry.is_directory()) found.push_back(entry.path());
    return found;
  }

  fs::path root_;
};

TEST_F(DetachedInstaller, runsFromAPrivateFolderWithItsArgumentsAndNoShell) {
  DetachedInstallerLauncher launcher(root_.string());
  const std::string script =
      "#!/bin/sh\n"
      "{ stat -c %a \"$(dirname \"$0\")\"; stat -c %a \"$0\"; basename \"$0\"; [ \"$(pwd)\" = \"$(dirname \"$0\")\" ] "
      "&& echo cwd;"
      " printf '%s\\n' \"$@\"; } > '" +
      (root_ / "marker.part").string() + "' && mv '" + (root_ / "marker.part").string() + "' '" +
      (root_ / "marker").string() + "'\n";
  // The second argument holds a space and a semicolon; it must arrive as one argument and never
  // run echo.
  const std::vector<std::string> arguments{"--passive", "a b; echo injected"};
  ASSERT_TRUE(launcher.launch(bytes(script), arguments));
  // Folder and script are both 700, the script is named wrenlow-installer, and it runs with its
  // own folder as the working directory.
  EXPECT_EQ(read_marker(), "700\n700\nwrenlow-installer\ncwd\n--passive\na b; echo injected\n");
  ASSERT_EQ(folders().size(), 1u);
  EXPECT_TRUE(folders()[0].filename().string().starts_with("wrenlow-update-"));
}

// What the program set in its environment for itself is not the installer's: it gets the
// user's values back, and nothing the user did not have.
TEST_F(DetachedInstaller, startsTheInstallerWithTheUsersEnvironment) {
  ::setenv("WRENLOW_TEST_HOST_SET", "1", 1);
  ::setenv("WRENLOW_TEST_HOST_REPLACED", "hosts", 1);
  ::unsetenv("WRENLOW_TEST_HOST_REMOVED");
  ::setenv("WRENLOW_TEST_UNTOUCHED", "kept", 1);
  // Each entry gives the user's value for a name: nullopt means the user had none, so the name is
  // removed; a text is put back as the value.
  const EnvironmentChanges changes = {{"WRENLOW_TEST_HOST_SET", std::nullopt},
                                      {"WRENLOW_TEST_HOST_REPLACED", "users"},
                                      {"WRENLOW_TEST_HOST_REMOVED", "users too"}};
  DetachedInstallerLauncher launcher(root_.string(), changes);
  const std::string script = "#!/bin/sh\n{ env | grep '^WRENLOW_TEST_' | sort; } > '" +
                             (root_ / "marker.part").string() + "' && mv '" + (root_ / "marker.part").string() + "' '" +
                             (root_ / "marker").string() + "'\n";
  ASSERT_TRUE(launcher.launch(bytes(script), {}));
  // HOST_SET is gone, REPLACED and REMOVED carry the user's values, and UNTOUCHED passes through
  // unchanged.
  EXPECT_EQ(read_marker(),
            "WRENLOW_TEST_HOST_REMOVED=users too\nWRENLOW_TEST_HOST_REPLACED=users\nWRENLOW_TEST_UNTOUCHED=kept\n");
  // Clears what the test set, so later tests do not see these names.
  for (const char* name : {"WRENLOW_TEST_HOST_SET", "WRENLOW_TEST_HOST_REPLACED", "WRENLOW_TEST_UNTOUCHED"})
    ::unsetenv(name);
}

TEST_F(DetachedInstaller, reportsAnInstallerThatCannotStartAndLeavesNothingBehind) {
  DetachedInstallerLauncher launcher(root_.string());
  // Plain text cannot be executed; the exec error text is passed back and the private folder is
  // removed.
  Status started = launcher.launch(bytes("this is not a program"), {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the installer could not be started: Exec format error");
  EXPECT_TRUE(folders().empty());

  // A root that does not exist fails before anything runs.
  DetachedInstallerLauncher nowhere((root_ / "missing").string());
  Status no_folder = nowhere.launch(bytes("#!/bin/sh\n"), {});
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("no private folder for the installer")) << no_folder.error();
}

}  // namespace
}  // namespace wrenlow::platform
