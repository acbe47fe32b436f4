/*
 * Checks how a page's request for a new webview window becomes options. application_page reduces
 * an address to a path from the application's root or refuses it with a reason, and
 * decode_webview_window_options reads the create_webview_window arguments into
 * WebviewWindowOptions and its window_config. The monitor helpers turn logical monitor geometry
 * into physical pixels and pick a centred origin for a window. The decode tests go through a
 * CallSite that names the fake app, the command and the calling window main, so every error text
 * names that command.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_app.h"
#include "shell/monitor.h"
#include "shell/webview_window_options.h"

namespace wrenlow::shell {
namespace {

using json = nlohmann::ordered_json;

TEST(ApplicationPage, keepsPagesOfTheApplicationAsPathsFromItsRoot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/?mapper=1&appName=Anki", "/?mapper=1&appName=Anki"},
      {"index.html", "/index.html"},
      {"?mapper=1", "/?mapper=1"},
      {"/", "/"},
      {"wrenlow://localhost", "/"},
      {"wrenlow://localhost/index.html?mapper=1#top", "/index.html?mapper=1#top"},
      {"wrenlow://localhost?mapper=1", "/?mapper=1"},
      {"/?appName=a:b", "/?appName=a:b"},
  };
  for (const auto& [address, page] : cases) {
    auto resolved = application_page(address);
    ASSERT_TRUE(resolved) << address << ": " << resolved.error();
    EXPECT_EQ(*resolved, page) << address;
  }
}

TEST(ApplicationPage, refusesAddressesOutsideTheApplicationWithTheReason) {
  // Only the bare host localhost passes. A longer host, a user part, a port, another scheme, a
  // protocol-relative address, a leading blank, a trailing control character and an empty string
  // are each refused with the reason listed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.com/", "is not a page of the application"},
      {"wrenlow://localhost.evil.example/", "is not a page of the application"},
      {"wrenlow://localhost@evil/", "is not a page of the application"},
      {"wrenlow://localhost:8080/", "is not a page of the application"},
      {"javascript:alert(1)", "is not a page of the application"},
      {"file:///etc/passwd", "is not a page of the application"},
      {"data:text/html,hi", "is not a page of the application"},
      {"//evil.example/index.html", "names another host"},
      {"/index.html\n", "blanks or control characters"},
      {" /index.html", "blanks or control characters"},
      {"", "the page address is empty"},
  };
  for (const auto& [address, reason] : cases) {
    auto resolved = application_page(address);
    ASSERT_FALSE(resolved) << address;
    // The reason is matched as a substring of the error text, not as the whole text.
    EXPECT_NE(resolved.error().find(reason), std::string::npos) << address << ": " << resolved.error();
  }
}

class WebviewWindowOptionsTest : public ::testing::Test {
 protected:
  Result<WebviewWindowOptions> decode(json args) {
    // The CallSite gives the command name and the calling window main, so the argument errors
    // below all mention create_webview_window.
    return decode_webview_window_options(args, CallSite{app_, "plugin:webview|create_webview_window", "main"});
  }
  testing::FakeApp app_;
};

TEST_F(WebviewWindowOptionsTest, readsEveryOptionAndRoundsPixelsToTheNearest) {
  // Fractional pixels round to the nearest integer: x 239.6 becomes 240 and width 960.4 becomes
  // 960, while integers pass unchanged.
  auto options = decode({{"label", "mapper"},
                         {"url", "/?mapper=1"},
                         {"title", "Wrenlow screen mapper"},
                         {"x", 239.6},
                         {"y", 120},
                         {"width", 960.4},
                         {"height", 640},
                         {"decorations", false},
                         {"transparent", true},
                         {"alwaysOnTop", true},
                         {"resizable", false},
                         {"skipTaskbar", true},
                         {"focus", true},
                         {"visibleOnAllWorkspaces", true}});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->label, "mapper");
  EXPECT_EQ(options->page, "/?mapper=1");
  EXPECT_EQ(options->title, "Wrenlow screen mapper");
  EXPECT_EQ(options->x, 240);
  EXPECT_EQ(options->y, 120);
  EXPECT_EQ(options->width, 960);
  EXPECT_EQ(options->height, 640);
  EXPECT_FALSE(options->decorations);
  EXPECT_TRUE(options->transparent);
  EXPECT_TRUE(options->always_on_top);
  EXPECT_FALSE(options->resizable);
  EXPECT_TRUE(options->skip_taskbar);

  // window_config carries the decoded values over. Because a position was given, center is false.
  const config::WindowConfig config = options->window_config();
  EXPECT_EQ(config.label, "mapper");
  EXPECT_EQ(config.url, "/?mapper=1");
  EXPECT_EQ(config.x, 240);
  EXPECT_FALSE(config.center);
  EXPECT_TRUE(config.transparent);
  EXPECT_TRUE(config.skip_taskbar);
}

TEST_F(WebviewWindowOptionsTest, fillsWhatThePageLeavesOutOrSendsAsNull) {
  // Null is treated like an absent key. The title falls back to the label, x stays empty, the page
  // becomes "/" and the size becomes 800 by 600.
  auto options = decode({{"label", "probe"}, {"title", nullptr}, {"x", nullptr}});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->page, "/");
  EXPECT_EQ(options->title, "probe");
  EXPECT_FALSE(options->x.has_value());
  EXPECT_EQ(options->width, 800);
  EXPECT_EQ(options->height, 600);
  EXPECT_TRUE(options->decorations);
  EXPECT_FALSE(options->transparent);
  EXPECT_TRUE(options->resizable);
  EXPECT_TRUE(options->focus);
  // With no position given, window_config asks for the window to be centred.
  EXPECT_TRUE(options->window_config().center);
}

TEST_F(WebviewWindowOptionsTest, refusesBadOptionsWithTheShellsArgumentText) {
  const std::string prefix = "invalid args ";
  // x without y is reported under `y`, because the two are given together. Width and height must
  // lie from 1 to 32767, and an x of 1e9 or an x given as text is refused under `x`.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(),
       "`label` for command `plugin:webview|create_webview_window`: command "
       "plugin:webview|create_webview_window missing required key label"},
      {{{"label", ""}}, "`label` for command `plugin:webview|create_webview_window`: a window label is made of"},
      {{{"label", "map per"}}, "`label`"},
      {{{"label", 7}}, "`label` for command `plugin:webview|create_webview_window`: expected a window label (text)"},
      {{{"label", "m"}, {"url", "https://example.com/"}}, "`url`"},
      {{{"label", "m"}, {"url", 3}}, "`url`"},
      {{{"label", "m"}, {"x", 10}},
       "`y` for command `plugin:webview|create_webview_window`: x and y are given together"},
      {{{"label", "m"}, {"width", 0}},
       "`width` for command `plugin:webview|create_webview_window`: expected a number "
       "of pixels from 1 to 32767"},
      {{{"label", "m"}, {"height", 40000}}, "`height`"},
      {{{"label", "m"}, {"x", "10"}, {"y", 10}}, "`x`"},
      {{{"label", "m"}, {"x", 1e9}, {"y", 10}}, "`x`"},
      {{{"label", "m"}, {"transparent", "yes"}},
       "`transparent` for command `plugin:webview|create_webview_window`: "
       "expected true or false"},
      {{{"label", "m"}, {"title", false}}, "`title`"},
  };
  for (const auto& [args, text] : cases) {
    auto options = decode(args);
    ASSERT_FALSE(options) << args.dump();
    // Each expected text is only a prefix, checked after the shared "invalid args " opening.
    EXPECT_TRUE(options.error().starts_with(prefix + text)) << args.dump() << "\n" << options.error();
  }
}

TEST(MonitorMaths, givesPhysicalPixelsOfTheLogicalGeometry) {
  // Logical origin 1920,0 and size 1280x720 at factor 2 become 3840,0 and 2560x1440, and the
  // factor is kept as 2.0.
  const Monitor doubled = physical_monitor("HDMI-1", {1920, 0, 1280, 720}, 2);
  EXPECT_EQ(doubled, (Monitor{"HDMI-1", 3840, 0, 2560, 1440, 2.0}));
  // GDK never reports a factor below 1; a broken one must not collapse the monitor.
  EXPECT_EQ(physical_monitor(std::nullopt, {0, 0, 1920, 1080}, 0), (Monitor{std::nullopt, 0, 0, 1920, 1080, 1.0}));
  // monitor_json nests position and size, and a monitor without a name gets JSON null for it.
  EXPECT_EQ(monitor_json(doubled), json::parse(R"({"name":"HDMI-1","position":{"x":3840,"y":0},
                                                  "size":{"width":2560,"height":1440},"scaleFactor":2.0})"));
  EXPECT_TRUE(monitor_json(Monitor{}).at("name").is_null());
}

TEST(MonitorMaths, centresAWindowInItsAreaAndKeepsALargerOneOnScreen) {
  // 980x760 inside 1920x1080 gives x = (1920-980)/2 = 470 and y = (1080-760)/2 = 160.
  EXPECT_EQ(centred_origin({0, 0, 1920, 1080}, 980, 760), std::make_pair(470, 160));
  // Height 790 exceeds the area's 690, so y is pinned to the area's top edge, 30. x is
  // 1920+(1280-980)/2 = 2070.
  EXPECT_EQ(centred_origin({1920, 30, 1280, 690}, 980, 790), std::make_pair(2070, 30));
  // Width 2000 exceeds 1280, so x is pinned to the left edge, 1920. y is 30+(690-200)/2 = 275.
  EXPECT_EQ(centred_origin({1920, 30, 1280, 690}, 2000, 200), std::make_pair(1920, 275));
}

}  // namespace
}  // namespace wrenlow::shell
