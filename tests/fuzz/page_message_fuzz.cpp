// libFuzzer target: a page message as the bridge script posts it, read and dispatched as the
// transport does, to every command the program registers (shell, plug-ins, the program's own),
// with the fakes of tests/fakes behind them. Every message that is read must be answered exactly
// once; anything else aborts. Built only with -DWRENLOW_FUZZ=ON (see docs/fuzzing.md).
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fakes/fake_foreground_window.h"
#include "fakes/fake_global_shortcuts.h"
#include "fakes/fake_launch_at_login.h"
#include "fakes/fake_window_host.h"
#include "fakes/memory_credential_store.h"
#include "fakes/memory_file_system.h"
#include "fakes/plugin_harness.h"
#include "fakes/recording_input_simulator.h"
#include "fakes/recording_link_opener.h"
#include "gtk/webkit_ipc_transport.h"
#include "shell/event_commands.h"
#include "shell/event_listeners.h"
#include "shell/page_message.h"
#include "shell/plugins/autostart_plugin.h"
#include "shell/plugins/global_shortcut_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/window_commands.h"
#include "lib/controller_state.h"
#include "lib/desktop/desktop_services.h"
#include "lib/dispatcher.h"
#include "platform/credential_layer.h"

namespace wrenlow {
namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "page_message_fuzz: %s\n", what);
  std::abort();
}

// The two update commands reach the network through the real HTTP client; they stay out.
bool reaches_the_network(std::string_view name) { return name == "check_for_update" || name == "install_update"; }

// The program, built once (resolving the capability set alone takes longer than a message);
// what its fakes record is cleared after every message, so memory does not grow with the runs.
struct World {
  World() {
    harness.router.set_invoke_handler(&handle_invoke);
    auto foreground = std::make_unique<testing::FakeForegroundWindow>();
    foreground->answer = testing::FakeForegroundWindow::editor_window();
    auto opener_fake = std::make_unique<testing::RecordingLinkOpener>();
    links = opener_fake.get();
    harness.app.managed().manage<DesktopServices>(std::move(foreground), input.factory(), std::move(opener_fake),
                                                  input.sleeper());
    harness.app.managed().manage<CredentialLayer>(std::make_unique<MemoryCredentialStore>());
    windows.windows = {"main", "mapper"};
    if (!shell::register_window_commands(harness.router, windows)) fault("window commands did not register");
    auto deliver = [](std::string_view, std::string_view, const Json& payload) { (void)payload.dump(); };
    if (!shell::register_event_commands(harness.router, listeners, deliver)) fault("event commands did not register");
    if (!harness.add(shortcuts) || !harness.add(autostart) || !harness.add(opener) || !harness.add(store))
      fault("a plug-in did not start");
  }

  template <class T>
  static std::unique_ptr<T> kept(T*& at) {
    auto made = std::make_unique<T>();
    at = made.get();
    return made;
  }

  testing::RecordingInput input;
  testing::RecordingLinkOpener* links = nullptr;
  testing::FakeGlobalShortcuts* grabs = nullptr;
  testing::FakeWindowHost windows;
  shell::EventListeners listeners;
  shell::GlobalShortcutPlugin shortcuts{kept(grabs)};
  shell::AutostartPlugin autostart{std::make_unique<testing::FakeLaunchAtLogin>()};
  shell::OpenerPlugin opener;
  shell::StorePlugin store{std::make_shared<testing::MemoryFileSystem>(), std::string("/data")};
  testing::PluginHarness harness;

  void tidy() {
    input.log->clear();
    harness.app.calls.clear();
    harness.app.emitted.clear();
    harness.app.channel_messages.clear();
    harness.app.exit_codes.clear();
    windows.windows = {"main", "mapper"};
    windows.operations.clear();
    windows.created.clear();
    links->opened.clear();
    grabs->grabs.clear();
    grabs->releases.clear();
  }
};

}  // namespace
}  // namespace wrenlow

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wrenlow;
  auto message = shell::read_page_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) {
    (void)shell::encode_reply(Result<Json>(fail(message.error())));
    return 0;
  }
  if (reaches_the_network(message->cmd)) return 0;

  static World& world = *new World();
  int answers = 0;
  Resolver resolver([&answers](Result<Json> answer) {
    ++answers;
    (void)shell::encode_reply(answer);
  });
  // Both windows the program opens, chosen by the message's length so a message can reach either.
  const std::string window = size % 2 == 0 ? "main" : "mapper";
  world.harness.router.route(world.harness.app, Invocation{message->cmd, std::move(message->args), resolver, window});
  world.harness.app.run_posted();
  world.harness.app.runner.run_all();
  world.harness.app.run_posted();
  if (answers != 1) fault(answers == 0 ? "a call was left unanswered" : "a call was answered twice");
  world.tidy();
  return 0;
}
