#pragma once

#include <optional>
#include <string>

#include "lib/guarded.h"

namespace wrenlow::updater {

// The update found by the last successful check, as the download needs it.
struct UpdateRecord {
  std::string version;
  std::string current_version;
  std::string download_url;
  std::string signature;
};

}  // namespace wrenlow::updater

namespace wrenlow {

// Managed state: the pending update until install_update takes it out.
struct PendingUpdate {
  Guarded<std::optional<updater::UpdateRecord>> slot;
};

}  // namespace wrenlow
