// GIO's default-handler launch with a private XDG environment: a handler registered for web links
// gets the URL as one argument, untouched by any shell; with no handler the opener's error text
// is reported.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/desktop/external_link.h"
#include "platform/linux/gio_link_opener.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;

// HOME and the XDG folders point into a fresh temporary folder for the test's life, so no
// browser of the machine is ever started.
class PrivateDesktop {
 public:
  PrivateDesktop() : root_(fs::temp_directory_path() / ("wrenlow-links-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "share" / "applications");
    fs::create_directories(root_ / "config");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
  }

  ~PrivateDesktop() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }

  // A handler for http and https whose program writes its arguments, one a line, to `record()`;
  // with `names`, first the value of each of those variables ("unset" for one it lacks).
  void register_web_handler(const std::vector<std::string>& names = {}) {
    const fs::path program = root_ / "record-link";
    std::string values;
    for (const std::string& name : names) values += "printf '%s\\n' \"" + name + "=${" + name + "-unset}\"; ";
    std::ofstream(program) << "#!/bin/sh\n{ " << values << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                           << record().string() << ".part' && mv '" << record().string() << ".part' '"
                           << record().string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(root_ / "share" / "applications" / "record-link.desktop")
        << "[Desktop Entry]\nType=Application\nName=Record link\nExec=" << program.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(root_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=record-link.desktop\n"
           "x-scheme-handler/https=record-link.desktop\n";
  }

  [[nodiscard]] fs::path record() const { return root_ / "opened.txt"; }
  [[nodiscard]] const fs::path& root() const { return root_; }

  // What the handler was given, once it has run.
  std::string wait_for_record() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(GioLinkOpener, handsTheUrlToTheDefaultHandlerAsOneArgument) {
  PrivateDesktop desktop;
  desktop.register_web_handler();
  const fs::path marker = desktop.root() / "injected";
  const std::string url = "https://desktop.wrenlow.app/account?next=$(touch " + marker.string() + ")&a=1;b 2";

  auto opener = make_gio_link_opener();
  ASSERT_TRUE(open_external_url(*opener, "Linux", url));
  EXPECT_EQ(desktop.wait_for_record(), url + "\n");
  EXPECT_FALSE(fs::exists(marker)) << "part of the URL ran as a command";
}

// The browser is the user's program: what the host set in its own environment for its web
// processes is taken out again, and what it replaced or removed comes back.
TEST(GioLinkOpener, startsTheHandlerWithTheUsersEnvironment) {
  PrivateDesktop desktop;
  desktop.register_web_handler({"WRENLOW_TEST_HOST_SET", "WRENLOW_TEST_HOST_REPLACED", "WRENLOW_TEST_UNTOUCHED"});
  setenv("WRENLOW_TEST_HOST_SET", "1", 1);
  setenv("WRENLOW_TEST_HOST_REPLACED", "hosts", 1);
  setenv("WRENLOW_TEST_UNTOUCHED", "kept", 1);
  auto opener =
      make_gio_link_opener({{"WRENLOW_TEST_HOST_SET", std::nullopt}, {"WRENLOW_TEST_HOST_REPLACED", "users"}});
  ASSERT_TRUE(open_external_url(*opener, "Linux", "https://desktop.wrenlow.app/account"));
  EXPECT_EQ(desktop.wait_for_record(),
            "WRENLOW_TEST_HOST_SET=unset\nWRENLOW_TEST_HOST_REPLACED=users\nWRENLOW_TEST_UNTOUCHED=kept\n"
            "https://desktop.wrenlow.app/account\n");
  for (const char* name : {"WRENLOW_TEST_HOST_SET", "WRENLOW_TEST_HOST_REPLACED", "WRENLOW_TEST_UNTOUCHED"})
    unsetenv(name);
}

TEST(GioLinkOpener, reportsTheOpenersErrorWhenNoHandlerIsRegistered) {
  PrivateDesktop desktop;
  auto opener = make_gio_link_opener();
  const auto opened = open_external_url(*opener, "Linux", "https://desktop.wrenlow.app/support");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Linux could not open the Wrenlow link: ")) << opened.error();
  EXPECT_GT(opened.error().size(), std::string("Linux could not open the Wrenlow link: ").size());
}

}  // namespace
}  // namespace wrenlow
