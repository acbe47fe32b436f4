#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"

namespace wrenlow::testing {

// Shortcuts held in a map. Tests press and release them by their canonical text ("Control+Shift+F")
// and mark combinations as held by another program.
class FakeGlobalShortcuts final : public GlobalShortcuts {
 public:
  Status grab(const Accelerator& accelerator, Handler handler) override {
    const std::string text = accelerator.text();
    if (taken_elsewhere.contains(text))
      return fail("The shortcut " + text + " is already taken by another application.");
    if (held.contains(text)) return fail("The shortcut " + text + " is already registered.");
    held.emplace(text, std::move(handler));
    grabs.push_back(text);
    return {};
  }

  void release(const Accelerator& accelerator) override {
    const std::string text = accelerator.text();
    if (held.erase(text) > 0) releases.push_back(text);
  }

  // Runs the handler of a held shortcut; false when it is not held.
  bool fire(const std::string& text, ShortcutState state) {
    const auto found = held.find(text);
    if (found == held.end()) return false;
    Handler handler = found->second;
    handler(state);
    return true;
  }

  std::map<std::string, Handler> held;
  std::set<std::string> taken_elsewhere;
  std::vector<std::string> grabs;     // every successful grab, in order
  std::vector<std::string> releases;  // every release of a held shortcut, in order
};

}  // namespace wrenlow::testing
