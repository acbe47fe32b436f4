/*
 * Tests for shortcut text parsing and for the global-shortcut plugin, which grabs shortcuts
 * through a backend. parse_accelerator turns a text into a canonical accelerator or gives a
 * precise refusal. The plugin is driven through PluginHarness and parses every requested shortcut
 * before grabbing any. On each press or release it sends a message to the window and channel that
 * registered the shortcut, and each registration of a shortcut takes the next id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/fake_global_shortcuts.h"
#include "fakes/plugin_harness.h"
#include "shell/plugins/global_shortcut_plugin.h"
#include "platform/accelerator.h"

namespace wrenlow {
namespace {

using json = nlohmann::ordered_json;
using ordered = nlohmann::ordered_json;

TEST(ParseAccelerator, readsTheModifiersAndKeysOfTheUsualNotation) {
  struct Case {
    std::string_view text, canonical;
  };
  // The cases show how texts are read. Names are case-insensitive and spaces around + are ignored.
  // CommandOrControl, CmdOrCtrl and Ctrl become Control, Option becomes Alt, and Meta and Command
  // become Super. Some keys take fixed names such as Minus, Comma, Up and Num5. Control comes
  // before Alt and Shift whatever the input order, and a repeated modifier counts once.
  const Case cases[] = {
      {"CommandOrControl+Shift+F", "Control+Shift+F"},
      {"CommandOrControl+Shift+M", "Control+Shift+M"},
      {"CmdOrCtrl+Shift+f", "Control+Shift+F"},
      {"shift+commandorcontrol+f", "Control+Shift+F"},
      {"Ctrl + Alt + Delete", "Control+Alt+Delete"},
      {"Control+Option+Del", "Control+Alt+Delete"},
      {"Super+Space", "Super+Space"},
      {"Meta+Return", "Super+Enter"},
      {"Command+Esc", "Super+Escape"},
      {"Alt+F4", "Alt+F4"},
      {"F24", "F24"},
      {"Shift+7", "Shift+7"},
      {"Ctrl+Plus", "Control+Plus"},
      {"Ctrl+-", "Control+Minus"},
      {"Ctrl+,", "Control+Comma"},
      {"Alt+ArrowUp", "Alt+Up"},
      {"Ctrl+PageDown", "Control+PageDown"},
      {"Ctrl+Numpad5", "Control+Num5"},
      {"Ctrl+NumAdd", "Control+NumAdd"},
      {"VolumeUp", "VolumeUp"},
      {"Ctrl+Ctrl+K", "Control+K"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->text(), c.canonical) << c.text;
  }
}

TEST(ParseAccelerator, sameCombinationWrittenDifferentlyIsTheSameAccelerator) {
  // Equality compares the parsed combination, not the text it came from.
  EXPECT_EQ(parse_accelerator("CommandOrControl+Shift+F"), parse_accelerator("shift+ctrl+F"));
  EXPECT_NE(parse_accelerator("Ctrl+Shift+F"), parse_accelerator("Ctrl+F"));
}

TEST(ParseAccelerator, refusesTextsThatAreNotOneKeyWithModifiers) {
  struct Case {
    std::string_view text, reason;
  };
  // Every refusal reads Invalid shortcut "<text>": <reason>. Function keys run from F1 to F24
  // without leading zeros. A trailing or doubled + counts as an empty part.
  const Case cases[] = {
      {"", "it is empty"},
      {"   ", "it is empty"},
      {"Ctrl+Shift", "it names no key"},
      {"Ctrl+F+G", "it names two keys, \"F\" and \"G\""},
      {"Ctrl+", "it has an empty part (write \"Plus\" for the + key)"},
      {"Ctrl++", "it has an empty part (write \"Plus\" for the + key)"},
      {"Hyper+F", "\"Hyper\" is not a key or modifier"},
      {"Ctrl+F25", "\"F25\" is not a key or modifier"},
      {"Ctrl+F0", "\"F0\" is not a key or modifier"},
      {"Ctrl+F01", "\"F01\" is not a key or modifier"},
      {"Ctrl+é", "\"é\" is not a key or modifier"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), "Invalid shortcut \"" + std::string(c.text) + "\": " + std::string(c.reason));
  }
}

// Each test gets a new plugin over a fresh fake backend. backend_ is a plain pointer to the
// backend that plugin_ owns, so it stays usable only while plugin_ lives.
class GlobalShortcutPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<testing::FakeGlobalShortcuts>();
    backend_ = backend.get();
    plugin_ = std::make_unique<shell::GlobalShortcutPlugin>(std::move(backend));
    ASSERT_TRUE(harness_.add(*plugin_));
  }

  // Sends register as a page would: the shortcut texts, plus a handler object carrying the channel
  // number under __wrenlowChannel, from the given window.
  Result<json> register_shortcuts(json shortcuts, std::uint64_t channel, std::string window = "main") {
    return harness_.call("plugin:global-shortcut|register",
                         {{"shortcuts", std::move(shortcuts)}, {"handler", {{"__wrenlowChannel", channel}}}}, window);
  }
  Result<json> unregister_shortcuts(json shortcuts) {
    return harness_.call("plugin:global-shortcut|unregister", {{"shortcuts", std::move(shortcuts)}});
  }

  testing::PluginHarness harness_;
  testing::FakeGlobalShortcuts* backend_ = nullptr;
  std::unique_ptr<shell::GlobalShortcutPlugin> plugin_;
};

TEST_F(GlobalShortcutPluginTest, tellsTheChannelOfTheRegisteringWindowEachPressAndRelease) {
  ASSERT_EQ(register_shortcuts({"CommandOrControl+Shift+F", "CommandOrControl+Shift+M"}, 7), Result<json>(nullptr));
  EXPECT_EQ(backend_->grabs, (std::vector<std::string>{"Control+Shift+F", "Control+Shift+M"}));

  // fire is expected to be true here because the shortcut is held. Press and release of one
  // shortcut go to the same channel.
  ASSERT_TRUE(backend_->fire("Control+Shift+F", ShortcutState::pressed));
  ASSERT_TRUE(backend_->fire("Control+Shift+F", ShortcutState::released));
  ASSERT_TRUE(backend_->fire("Control+Shift+M", ShortcutState::pressed));

  const auto& sent = harness_.app.channel_messages;
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& message : sent) {
    EXPECT_EQ(message.window, "main");
    EXPECT_EQ(message.id, 7u);
  }
  // Messages carry the shortcut as the page wrote it, not its canonical form. F took id 1 and M
  // took id 2 from the same register call.
  EXPECT_EQ(sent[0].message.dump(), R"({"shortcut":"CommandOrControl+Shift+F","id":1,"state":"Pressed"})");
  EXPECT_EQ(sent[1].message.dump(), R"({"shortcut":"CommandOrControl+Shift+F","id":1,"state":"Released"})");
  EXPECT_EQ(sent[2].message.dump(), R"({"shortcut":"CommandOrControl+Shift+M","id":2,"state":"Pressed"})");
}

TEST_F(GlobalShortcutPluginTest, unregisterGivesTheShortcutBackAndSkipsOnesNotHeld) {
  ASSERT_TRUE(register_shortcuts({"CommandOrControl+Shift+F"}, 7));
  // Unregister matches by parsed combination, so ctrl+shift+f releases the shortcut registered as
  // CommandOrControl+Shift+F. M was never held and is skipped without an error.
  EXPECT_EQ(unregister_shortcuts({"ctrl+shift+f", "CommandOrControl+Shift+M"}), Result<json>(nullptr));
  EXPECT_EQ(backend_->releases, (std::vector<std::string>{"Control+Shift+F"}));
  EXPECT_FALSE(backend_->fire("Control+Shift+F", ShortcutState::pressed));
  // Taken again after the release.
  EXPECT_TRUE(register_shortcuts({"CommandOrControl+Shift+F"}, 8));
  // A second grab shows that the released shortcut is grabbed anew.
  EXPECT_EQ(backend_->grabs.size(), 2u);
}

TEST_F(GlobalShortcutPluginTest, aShortcutHeldElsewhereFailsTheWholeRegistrationAndGivesBackTheOthers) {
  // The fake backend will refuse M as held by another program.
  backend_->taken_elsewhere.insert("Control+Shift+M");

  auto answer = register_shortcuts({"CommandOrControl+Shift+F", "CommandOrControl+Shift+M"}, 7);

  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The shortcut Control+Shift+M is already taken by another application.");
  // Registration is all-or-nothing. F was grabbed before M failed, so it is released again and
  // nothing stays held.
  EXPECT_EQ(backend_->releases, (std::vector<std::string>{"Control+Shift+F"}));
  EXPECT_TRUE(backend_->held.empty());
}

TEST_F(GlobalShortcutPluginTest, anInvalidShortcutFailsBeforeAnythingIsTaken) {
  // Nope fails to parse, so nothing is grabbed, not even the valid F.
  auto answer = register_shortcuts({"CommandOrControl+Shift+F", "Ctrl+Nope"}, 7);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Invalid shortcut \"Ctrl+Nope\": \"Nope\" is not a key or modifier");
  EXPECT_TRUE(backend_->grabs.empty());
}

TEST_F(GlobalShortcutPluginTest, registeringAgainMovesTheShortcutToTheNewChannel) {
  ASSERT_TRUE(register_shortcuts({"CommandOrControl+Shift+F"}, 7));
  ASSERT_TRUE(register_shortcuts({"CommandOrControl+Shift+F"}, 9, "mapper"));
  // Registering a held shortcut again does not grab it twice. It only moves delivery to the new
  // window and channel, under a new id.
  EXPECT_EQ(backend_->grabs.size(), 1u);

  ASSERT_TRUE(backend_->fire("Control+Shift+F", ShortcutState::pressed));
  ASSERT_EQ(harness_.app.channel_messages.size(), 1u);
  EXPECT_EQ(harness_.app.channel_messages[0].window, "mapper");
  EXPECT_EQ(harness_.app.channel_messages[0].id, 9u);
  EXPECT_EQ(harness_.app.channel_messages[0].message["id"], 2);
}

TEST_F(GlobalShortcutPluginTest, aHandlerThatUnregistersItsOwnShortcutWhileTold) {
  ASSERT_TRUE(register_shortcuts({"CommandOrControl+Shift+F"}, 7));
  // The page's answer to a press may be an unregister; the next event then goes nowhere.
  ASSERT_TRUE(backend_->fire("Control+Shift+F", ShortcutState::pressed));
  ASSERT_TRUE(unregister_shortcuts({"CommandOrControl+Shift+F"}));
  EXPECT_FALSE(backend_->fire("Control+Shift+F", ShortcutState::released));
  EXPECT_EQ(harness_.app.channel_messages.size(), 1u);
}

TEST_F(GlobalShortcutPluginTest, reportsMissingOrMalformedArguments) {
  // A missing handler key and a shortcuts value that is not a list are both argument errors that
  // name the key and the command. Neither one grabs anything.
  EXPECT_EQ(harness_.call("plugin:global-shortcut|register", {{"shortcuts", {"F1"}}}).error(),
            "invalid args `handler` for command `plugin:global-shortcut|register`: command "
            "plugin:global-shortcut|register missing required key handler");
  auto not_a_list = register_shortcuts("F1", 7);
  ASSERT_FALSE(not_a_list);
  EXPECT_TRUE(
      not_a_list.error().starts_with("invalid args `shortcuts` for command `plugin:global-shortcut|register`: "))
      << not_a_list.error();
  EXPECT_TRUE(backend_->grabs.empty());
}

TEST_F(GlobalShortcutPluginTest, theOtherShortcutCommandsAreRefused) {
  // Only register and unregister are granted. The other commands are refused with the ACL message
  // even when given valid arguments.
  for (std::string name : {"plugin:global-shortcut|is_registered", "plugin:global-shortcut|register_all",
                           "plugin:global-shortcut|unregister_all"}) {
    EXPECT_EQ(harness_.call(name, {{"shortcuts", {"F1"}}}).error(), "Command " + name + " not allowed by ACL");
  }
}

}  // namespace
}  // namespace wrenlow
