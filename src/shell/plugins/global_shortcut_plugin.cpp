/*
 * Lets the page claim system-wide shortcuts and be told of each press and release on a channel.
 * The plug-in's two commands share one Registry. It parses the shortcut texts, grabs or releases
 * them through the backend, and files each under its accelerator with the channel to tell. The
 * backend calls back into the registry through a weak reference, and deliver turns each callback
 * into a channel message.
 */
#include "shell/plugins/global_shortcut_plugin.h"

#include <vector>

#include "shell/plugins/plugin_call.h"

namespace wrenlow::shell {
namespace {

const Arg<std::vector<std::string>> kShortcuts = json_arg<std::vector<std::string>>("shortcuts");
const Arg<Channel> kHandler = channel_arg("handler");

Result<std::vector<Accelerator>> parse_all(const std::vector<std::string>& shortcuts) {
  std::vector<Accelerator> accelerators;
  for (const std::string& shortcut : shortcuts) {
    auto accelerator = parse_accelerator(shortcut);
    if (!accelerator) return fail(accelerator.error());
    accelerators.push_back(std::move(*accelerator));
  }
  return accelerators;
}

}  // namespace

// A null backend leaves no registry, and initialize then fails.
GlobalShortcutPlugin::GlobalShortcutPlugin(std::unique_ptr<GlobalShortcuts> backend)
    : registry_(backend ? std::make_shared<Registry>(std::move(backend)) : nullptr) {}

Result<void> GlobalShortcutPlugin::initialize(PluginSetup& setup) {
  if (!registry_) return fail("no global-shortcut service was given");
  auto registry = registry_;
  if (auto added = setup.command("register", sync_plugin_command([registry](const PluginCall& call) -> Result<Json> {
                                   auto shortcuts = call.arg(kShortcuts);
                                   if (!shortcuts) return fail(shortcuts.error());
                                   auto handler = call.arg(kHandler);
                                   if (!handler) return fail(handler.error());
                                   if (auto done = registry->register_shortcuts(*shortcuts, *handler); !done)
                                     return fail(done.error());
                                   return Json(nullptr);
                                 }));
      !added)
    return added;
  return setup.command("unregister", sync_plugin_command([registry](const PluginCall& call) -> Result<Json> {
                         auto shortcuts = call.arg(kShortcuts);
                         if (!shortcuts) return fail(shortcuts.error());
                         if (auto done = registry->unregister_shortcuts(*shortcuts); !done) return fail(done.error());
                         return Json(nullptr);
                       }));
}

Status GlobalShortcutPlugin::Registry::register_shortcuts(const std::vector<std::string>& shortcuts,
                                                          const Channel& channel) {
  auto accelerators = parse_all(shortcuts);
  if (!accelerators) return fail(accelerators.error());

  std::vector<Accelerator> taken;
  for (const Accelerator& accelerator : *accelerators) {
    // A shortcut already held is not grabbed again. The entry written below moves it to the new
    // channel with a new id.
    if (entries_.contains(accelerator)) continue;
    bool already_taken = false;
    // A shortcut listed twice, or two texts that parse to the same accelerator, is grabbed only
    // once. The loop below then files it twice, and the later text and id win.
    for (const Accelerator& earlier : taken) already_taken = already_taken || earlier == accelerator;
    if (already_taken) continue;
    // The handler holds the registry weakly: the backend lives inside it.
    std::weak_ptr<Registry> self = weak_from_this();
    auto grabbed = backend_->grab(accelerator, [self, accelerator](ShortcutState state) {
      if (auto registry = self.lock()) registry->deliver(accelerator, state);
    });
    // Only the grabs made in this call are released. entries_ is untouched, so earlier
    // registrations stay as they were.
    if (!grabbed) {
      for (const Accelerator& back : taken) backend_->release(back);
      return fail(grabbed.error());
    }
    taken.push_back(accelerator);
  }

  // This is reached only when every grab succeeded. shortcuts[i] pairs with accelerators[i]
  // because parse_all keeps their order and length, and ids rise in list order.
  for (std::size_t i = 0; i < accelerators->size(); ++i) {
    entries_.insert_or_assign((*accelerators)[i], Entry{shortcuts[i], next_id_++, channel});
  }
  return {};
}

Status GlobalShortcutPlugin::Registry::unregister_shortcuts(const std::vector<std::string>& shortcuts) {
  auto accelerators = parse_all(shortcuts);
  if (!accelerators) return fail(accelerators.error());
  for (const Accelerator& accelerator : *accelerators) {
    // Only what this registry filed is released, so a text that was never registered is skipped.
    if (entries_.erase(accelerator) > 0) backend_->release(accelerator);
  }
  return {};
}

void GlobalShortcutPlugin::Registry::deliver(const Accelerator& accelerator, ShortcutState state) {
  const auto found = entries_.find(accelerator);
  // A callback that arrives after the shortcut was unregistered finds no entry and is dropped.
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  nlohmann::ordered_json message;
  message["shortcut"] = entry.shortcut;
  message["id"] = entry.id;
  message["state"] = state == ShortcutState::pressed ? "Pressed" : "Released";
  entry.channel.send(message);
}

}  // namespace wrenlow::shell
