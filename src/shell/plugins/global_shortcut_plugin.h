#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/channel.h"
#include "shell/plugin.h"
#include "platform/accelerator.h"
#include "platform/global_shortcuts.h"

namespace wrenlow::shell {

// System-wide shortcuts for the page. Starts with none; the page registers its own, each with a
// channel that is told every press and release. Commands (docs/shell-commands.md):
//   plugin:global-shortcut|register   {shortcuts: string[], handler: channel} -> null
//   plugin:global-shortcut|unregister {shortcuts: string[]}                   -> null
// Channel messages: {shortcut, id, state: "Pressed" | "Released"}.
class GlobalShortcutPlugin final : public Plugin {
 public:
  explicit GlobalShortcutPlugin(std::unique_ptr<GlobalShortcuts> backend);

  [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }
  [[nodiscard]] Result<void> initialize(PluginSetup& setup) override;

  // What the plug-in holds, shared with its commands and the backend's handlers. UI thread.
  class Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

class GlobalShortcutPlugin::Registry : public std::enable_shared_from_this<Registry> {
 public:
  explicit Registry(std::unique_ptr<GlobalShortcuts> backend) : backend_(std::move(backend)) {}

  // Takes every shortcut for `channel`, or none of them: the first that cannot be taken fails
  // the call and gives back the ones taken before it. A shortcut this program already holds
  // moves to the new channel (a reloaded page registers again without having unregistered).
  [[nodiscard]] Status register_shortcuts(const std::vector<std::string>& shortcuts, const Channel& channel);
  // Gives the shortcuts back; one that is not registered is skipped.
  [[nodiscard]] Status unregister_shortcuts(const std::vector<std::string>& shortcuts);

 private:
  struct Entry {
    std::string shortcut;  // as the page wrote it
    std::uint64_t id;
    Channel channel;
  };
  void deliver(const Accelerator& accelerator, ShortcutState state);

  std::unique_ptr<GlobalShortcuts> backend_;
  std::map<Accelerator, Entry> entries_;
  std::uint64_t next_id_ = 1;
};

}  // namespace wrenlow::shell
