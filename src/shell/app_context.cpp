/*
 * Fills an AppContext from the build-time configuration accessors, keeping pointers to their
 * records and to the caller's asset set.
 */
#include "shell/app_context.h"

namespace wrenlow {

AppContext build_context(const assets::AssetSet& assets) {
  AppContext context;
  context.config = &config::app_config();
  context.package = &config::package_info();
  context.default_window_icon = config::default_window_icon();
  context.capabilities = resolved_capability_set();
  context.assets = &assets;
  return context;
}

}  // namespace wrenlow
