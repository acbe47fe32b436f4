#pragma once

#include <functional>

#include "core/result.h"
#include "platform/accelerator.h"

namespace wrenlow {

enum class ShortcutState { pressed, released };

// System-wide keyboard shortcuts: key combinations that reach this program whichever
// application has the keyboard focus. UI thread only; handlers run on the UI thread.
class GlobalShortcuts {
 public:
  using Handler = std::function<void(ShortcutState)>;

  virtual ~GlobalShortcuts() = default;

  // Takes the shortcut for this program. `handler` is told each press and each release; a key
  // held down gives one press, not one per auto-repeat. Fails with a text when another program
  // already holds the combination, when this object already holds it, or when the system has
  // no way to take it (no display, no key for it on this keyboard).
  [[nodiscard]] virtual Status grab(const Accelerator& accelerator, Handler handler) = 0;

  // Gives the shortcut back; nothing happens when it is not held. The handler is not called again.
  virtual void release(const Accelerator& accelerator) = 0;
};

}  // namespace wrenlow
