#pragma once

#include "app_config.h"
#include "shell/assets.h"
#include "shell/capability_set.h"

namespace wrenlow {

// The application context the shell is started with: the configuration record, the package
// information, the default window icon, the capability set and the embedded asset set.
// Built once on the context thread and then only read.
struct AppContext {
  const config::AppConfig* config = nullptr;
  const config::PackageInfo* package = nullptr;
  config::WindowIcon default_window_icon;
  CapabilitySet capabilities;
  const assets::AssetSet* assets = nullptr;  // the shell's asset provider; outlives the context
};

// Assembles the context from the build-time configuration and the given asset set.
// No input besides `assets`, no side effect; `assets` must outlive the result.
AppContext build_context(const assets::AssetSet& assets);

}  // namespace wrenlow
