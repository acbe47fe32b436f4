/*
 * Tests get_active_window_info and open_external_url against fakes. One fake is a
 * foreground-window reader whose answer the test sets; the other is a link opener that records
 * each URL it is given or fails with preset text. The window info is checked as JSON, and the URL
 * table fixes which texts reach the opener unchanged and which are refused with one fixed message.
 */
#include <gtest/gtest.h>

#include "fakes/fake_foreground_window.h"
#include "fakes/recording_link_opener.h"
#include "lib/desktop/active_window_info.h"
#include "lib/desktop/external_link.h"

namespace wrenlow {
namespace {

using testing::FakeForegroundWindow;
using testing::RecordingLinkOpener;

TEST(GetActiveWindowInfo, answersTheForegroundWindowAsText) {
  FakeForegroundWindow foreground;
  auto window = FakeForegroundWindow::editor_window();
  // A lone 0xE9 byte is not valid UTF-8; the expected JSON shows it replaced by U+FFFD rather than
  // the window being refused.
  window.executable_path = "/opt/caf\xE9/flashcards";
  foreground.answer = window;

  const auto info = get_active_window_info(foreground);
  ASSERT_TRUE(info);
  EXPECT_EQ(nlohmann::ordered_json(*info),
            nlohmann::ordered_json::parse(R"({"appName": "Flashcards", "title": "Deck - Study",
      "processPath": "/opt/caf\ufffd/flashcards", "x": 100.0, "y": 50.0, "width": 801.0, "height": 601.0})"));
}

TEST(GetActiveWindowInfo, answersNothingWhenTheWindowCannotBeRead) {
  FakeForegroundWindow foreground;
  // A read failure gives an empty result; the reader's text is not passed on.
  foreground.answer = fail("cannot read /proc/77/exe: No such file or directory");
  EXPECT_FALSE(get_active_window_info(foreground));
}

TEST(OpenExternalUrl, opensOnlyWebLinksAndPassesThemOnUnchanged) {
  struct Case {
    std::string url;
    bool opened;
  };
  const Case cases[] = {
      {"https://desktop.wrenlow.app/account", true},
      {"http://127.0.0.1:3000/extension/connect?code=a b", true},
      {"https://EXAMPLE.COM/PATH", true},
      {"http://", true},
      {"HTTPS://example.com", false},
      {"Http://example.com", false},
      {" https://example.com", false},
      {"mailto:help@example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:/example.com", false},
      // The handler would receive the text up to the NUL only.
      {std::string("https://x/\0file:///etc/passwd", 29), false},
      {"https://example.com/\npath", false},
      {"https://example.com/\x7f", false},
      {"", false},
  };
  for (const auto& c : cases) {
    RecordingLinkOpener opener;
    const auto result = open_external_url(opener, "Linux", c.url);
    if (c.opened) {
      EXPECT_TRUE(result) << c.url;
      ASSERT_EQ(opener.opened.size(), 1u);
      EXPECT_EQ(opener.opened[0], c.url);
    } else {
      EXPECT_EQ(result.error(), "Wrenlow only opens http/https account links.") << c.url;
      EXPECT_TRUE(opener.opened.empty());
    }
  }
}

TEST(OpenExternalUrl, reportsTheOpenersFailureWithItsText) {
  RecordingLinkOpener opener;
  // The opener's text follows the platform name passed as the second argument.
  opener.error = "No application is registered as handling this file";
  EXPECT_EQ(open_external_url(opener, "Linux", "https://example.com").error(),
            "Linux could not open the Wrenlow link: No application is registered as handling this file");
}

}  // namespace
}  // namespace wrenlow
