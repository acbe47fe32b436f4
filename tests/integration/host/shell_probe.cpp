// The desktop shell with a probe command handler in place of the program's, for
// shell_probe_test.py: it raises events, sends channel messages from a worker thread, answers
// late or never, holds calls while their page goes away, and exits from a worker thread, so the
// test can watch what reaches the page.
// Every other name goes to the program's own dispatcher.

#include <cstdio>
#include <string>
#include <vector>

#include "gtk/gtk_display.h"
#include "gtk/gtk_shell.h"
#include "gtk/host_environment.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/channel.h"
#include "shell/command_args.h"
#include "lib/controller_state.h"
#include "lib/desktop/desktop_services.h"
#include "lib/dispatcher.h"
#include "platform/linux/linux_platform.h"
#include "updater/pending_update.h"

namespace {

using namespace wrenlow;

std::vector<Resolver>& held_calls() {
  static std::vector<Resolver> calls;  // UI thread only
  return calls;
}

bool probe(App& app, Invocation call) {
  const Json& args = call.args;
  if (call.name == "probe_emit") {
    call.resolver.resolve(app.emit_all(args.value("event", ""), args.value("payload", Json())));
  } else if (call.name == "probe_channel") {
    // Messages and the answer come from a worker thread; the page must see them in that order.
    const CallSite site{app, call.name, call.window};
    auto channel = decode_channel(args.value("onEvent", Json()), site);
    const int count = args.value("count", 0);
    if (!channel) {
      call.resolver.reject(channel.error());
      return true;
    }
    app.tasks().spawn([channel = *channel, count, resolver = call.resolver]() mutable {
      for (int i = 0; i < count; ++i) channel.send(nlohmann::ordered_json{{"n", i}});
      resolver.resolve("sent");
    });
  } else if (call.name == "probe_drop") {
    // Deliberately never answered: the shell must still settle the page's call.
  } else if (call.name == "probe_hold") {
    // Kept unanswered while the test takes the page away, then looked at by probe_held.
    held_calls().push_back(call.resolver);
  } else if (call.name == "probe_held") {
    Json held = Json::array();
    for (const Resolver& resolver : held_calls()) held.push_back({{"abandoned", resolver.abandoned()}});
    // Answering a call whose page has gone reaches nobody and must not disturb this one.
    for (Resolver& resolver : held_calls()) resolver.resolve("too late");
    held_calls().clear();
    call.resolver.resolve(std::move(held));
  } else if (call.name == "probe_exit") {
    app.tasks().spawn([&app, code = args.value("code", 0)] { app.exit(code); });
    call.resolver.resolve(nullptr);
  } else {
    return handle_invoke(app, std::move(call));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool automation = argc > 1 && std::string(argv[1]) == "--automation";
  shell::HostEnvironment environment = shell::prepare_host_environment(automation);
  if (auto display = shell::open_display(argc, argv); !display) {
    std::fprintf(stderr, "%s\n", display.error().c_str());
    return 1;
  }
  const AppContext context = build_context(assets::embedded_assets());
  shell::Builder builder;
  builder.manage<ControllerState>();
  builder.manage<PendingUpdate>();
  // The platform's names, as start-up registers them: desktop_platform answers with them.
  builder.manage<DesktopServices>(nullptr, nullptr, nullptr, sleep_this_thread, linux_system_names());
  builder.invoke_handler(&probe);
  auto ended = std::move(builder).run(context,
                                      shell::LaunchOptions{.automation = automation,
                                                           .keep_storage = false,
                                                           .gl_renderer = environment.gl_renderer,
                                                           .environment_changes = environment.changes},
                                      &shell::make_gtk_shell);
  std::fprintf(stderr, "probe: %s\n", ended ? "loop returned" : ended.error().c_str());
  return 101;
}
