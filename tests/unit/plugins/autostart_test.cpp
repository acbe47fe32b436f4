/*
 * Tests for launch-at-login on Linux. They cover quoting a command line into a desktop entry's
 * Exec value, telling whether an existing entry is switched off, and the XDG autostart service
 * that writes and removes that entry under the user's config folder. They also cover the plugin
 * that exposes the service as three commands, and the helpers that find the user's data and config
 * folders. The service tests use a temporary home and the real POSIX file system, while the plugin
 * test uses a fake service.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fakes/fake_launch_at_login.h"
#include "fakes/plugin_harness.h"
#include "fakes/temporary_home.h"
#include "shell/plugins/autostart_plugin.h"
#include "platform/linux/posix_file_system.h"
#include "platform/linux/user_folders.h"
#include "platform/linux/xdg_autostart.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;

// Reads the file as raw bytes, so line endings are compared exactly.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopExecValue, quotesAndEscapesArgumentsAsDesktopEntriesRequire) {
  struct Case {
    std::vector<std::string> command_line;
    std::string_view exec;
  };
  // The cases show the rules. A plain argument is written bare. A space, single quote, dollar,
  // double quote, backquote, backslash or newline forces double quotes. Inside those quotes, $, a
  // double quote and a backquote each gain two backslashes, one backslash becomes four, and a
  // newline is written as the two characters \n. A percent sign is doubled whether or not the
  // argument is quoted, and an empty argument becomes "".
  const Case cases[] = {
      {{"/opt/wrenlow/wrenlow-desktop"}, "/opt/wrenlow/wrenlow-desktop"},
      {{"/home/ann/My Apps/wrenlow"}, R"("/home/ann/My Apps/wrenlow")"},
      {{"/opt/100%/wrenlow"}, "/opt/100%%/wrenlow"},
      {{"/opt/a$b/w"}, R"("/opt/a\\$b/w")"},
      {{"/opt/say \"hi\"/w"}, R"("/opt/say \\"hi\\"/w")"},
      {{"/opt/back\\slash/w"}, R"("/opt/back\\\\slash/w")"},
      {{"/opt/`tick`/w"}, R"("/opt/\\`tick\\`/w")"},
      {{"/opt/it's/w"}, R"("/opt/it's/w")"},
      {{"/opt/line\nbreak/w"}, R"("/opt/line\nbreak/w")"},
      {{"/opt/w", "--flag", "two words"}, R"(/opt/w --flag "two words")"},
      {{"/opt/w", ""}, R"(/opt/w "")"},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_value(c.command_line), c.exec) << c.command_line[0];
}

TEST(AutostartEntryActive, honoursTheWaysDesktopsSwitchAnEntryOff) {
  // An entry counts as active unless its Desktop Entry group sets Hidden=true or
  // X-GNOME-Autostart-enabled=false. Spaces around the equals sign are tolerated.
  EXPECT_TRUE(autostart_entry_active("[Desktop Entry]\nName=Wrenlow\nExec=/opt/w\n"));
  EXPECT_TRUE(autostart_entry_active("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n"));
  EXPECT_FALSE(autostart_entry_active("[Desktop Entry]\nName=Wrenlow\nHidden=true\n"));
  EXPECT_FALSE(autostart_entry_active("[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n"));
  // Keys of other groups do not count.
  EXPECT_TRUE(autostart_entry_active("[Desktop Entry]\nName=W\n[Desktop Action x]\nHidden=true\n"));
}

TEST(XdgAutostart, enableWritesAnEntryNamedAfterTheProductThatStartsThisExecutableWithoutArguments) {
  testing::TemporaryHome home;
  // No executable path is passed, so the service uses the running test binary. The expected Exec
  // line rebuilds that path through current_executable_path.
  auto service = make_xdg_autostart(make_posix_file_system(),
                                    {.name = "Wrenlow", .comment = "Wrenlow desktop gesture controller", .args = {}});
  // The entry is expected under .config/autostart in the temporary home, named after the product
  // with .desktop appended.
  const auto entry = home.path() / ".config/autostart/Wrenlow.desktop";

  EXPECT_EQ(service->is_enabled(), Result<bool>(false));
  ASSERT_TRUE(service->enable());
  EXPECT_EQ(service->is_enabled(), Result<bool>(true));

  auto own = current_executable_path();
  ASSERT_TRUE(own);
  // The whole file is compared, including key order and the final newline.
  EXPECT_EQ(read_text(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.5\n"
            "Name=Wrenlow\n"
            "Comment=Wrenlow desktop gesture controller\n"
            "Exec=" +
                desktop_exec_value({*own}) +
                "\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(std::filesystem::path(*own).is_absolute());

  ASSERT_TRUE(service->disable());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(service->is_enabled(), Result<bool>(false));
  // Disabling succeeds when the entry is already gone.
  EXPECT_TRUE(service->disable()) << "disabling twice is not an error";
}

TEST(XdgAutostart, followsXdgConfigHomeAndQuotesAnExecutablePathWithSpaces) {
  testing::TemporaryHome home;
  const auto config = home.path() / "my config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // The third argument gives the executable path explicitly, so the quoting of a path with a space
  // can be checked in the file.
  auto service = make_xdg_autostart(make_posix_file_system(), {.name = "Wrenlow", .comment = "", .args = {}},
                                    "/opt/My Apps/wrenlow-desktop");

  ASSERT_TRUE(service->enable());

  const std::string text = read_text(config / "autostart/Wrenlow.desktop");
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/wrenlow-desktop\"\n"), std::string::npos) << text;
  EXPECT_EQ(service->is_enabled(), Result<bool>(true));
}

TEST(XdgAutostart, anEntryTheDesktopSwitchedOffReadsAsDisabledUntilEnabledAgain) {
  testing::TemporaryHome home;
  const auto entry = home.path() / ".config/autostart/Wrenlow.desktop";
  std::filesystem::create_directories(entry.parent_path());
  // An entry switched off with Hidden=true reads as disabled. enable must overwrite it so that it
  // reads as enabled again.
  std::ofstream(entry) << "[Desktop Entry]\nName=Wrenlow\nExec=/opt/w\nHidden=true\n";
  auto service = make_xdg_autostart(make_posix_file_system(), {.name = "Wrenlow", .comment = "", .args = {}}, "/opt/w");

  EXPECT_EQ(service->is_enabled(), Result<bool>(false));
  ASSERT_TRUE(service->enable());
  EXPECT_EQ(service->is_enabled(), Result<bool>(true));
}

TEST(XdgAutostart, withoutAHomeFolderEveryOperationSaysSo) {
  // The fourth argument is the environment lookup. Returning nothing for every name means there is
  // no HOME, and all three operations then return the same error text.
  auto service = make_xdg_autostart(make_posix_file_system(), {.name = "Wrenlow", .comment = "", .args = {}}, "/opt/w",
                                    [](const char*) { return std::optional<std::string>(); });
  const std::string text = "cannot find the user's home folder (HOME is not set to an absolute path)";
  EXPECT_EQ(service->is_enabled().error(), text);
  EXPECT_EQ(service->enable().error(), text);
  EXPECT_EQ(service->disable().error(), text);
}

TEST(AutostartPlugin, answersTheThreeCommandsAndPassesFailuresOnAsText) {
  auto fake = std::make_unique<testing::FakeLaunchAtLogin>();
  auto* service = fake.get();
  shell::AutostartPlugin plugin(std::move(fake));
  testing::PluginHarness harness;
  ASSERT_TRUE(harness.add(plugin));

  // Answers are JSON: is_enabled gives a boolean, while enable and disable give null.
  EXPECT_EQ(harness.call("plugin:autostart|is_enabled"), Result<json>(false));
  EXPECT_EQ(harness.call("plugin:autostart|enable"), Result<json>(nullptr));
  EXPECT_TRUE(service->enabled);
  // The third argument is the calling window; the mapper window may use these commands too.
  EXPECT_EQ(harness.call("plugin:autostart|is_enabled", json::object(), "mapper"), Result<json>(true));
  EXPECT_EQ(harness.call("plugin:autostart|disable"), Result<json>(nullptr));
  EXPECT_FALSE(service->enabled);

  // While the fake is set to fail, enable returns the failure text unchanged and the state stays
  // off.
  service->failure = "cannot write /home/ann/.config/autostart/Wrenlow.desktop: Read-only file system";
  EXPECT_EQ(harness.call("plugin:autostart|enable").error(), *service->failure);
  EXPECT_FALSE(service->enabled);
}

TEST(UserFolders, useXdgVariablesOnlyWhenAbsolute) {
  // Builds a lookup over a fixed map, so each case sees only the variables it lists.
  const auto env = [](std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
      const auto found = values.find(name);
      return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
  };
  EXPECT_EQ(user_data_home(env({{"HOME", "/home/ann"}})), Result<std::string>("/home/ann/.local/share"));
  EXPECT_EQ(user_data_home(env({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}})), Result<std::string>("/data"));
  // A relative XDG variable is ignored in favour of the HOME fallback. The trailing slash on HOME
  // does not lead to a doubled slash.
  EXPECT_EQ(user_data_home(env({{"HOME", "/home/ann/"}, {"XDG_DATA_HOME", "relative/data"}})),
            Result<std::string>("/home/ann/.local/share"));
  EXPECT_EQ(user_config_home(env({{"HOME", "/home/ann"}})), Result<std::string>("/home/ann/.config"));
  EXPECT_EQ(user_config_home(env({{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}})), Result<std::string>("/cfg"));
  // With no HOME, or a relative HOME, and no absolute XDG variable, the lookup fails.
  EXPECT_FALSE(user_config_home(env({})));
  EXPECT_FALSE(user_data_home(env({{"HOME", "relative"}})));
}

}  // namespace
}  // namespace wrenlow
