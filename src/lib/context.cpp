#include "lib/context.h"

namespace wrenlow {

AppContext build_context(const assets::AssetSet& assets) {
  AppContext context;
  context.config = &config::app_config();
  context.package = &config::package_info();
  context.default_window_icon = config::default_window_icon();
  // The capability table is resolved by its own module; until it is wired in, the set is empty
  // and the shell refuses every command of its own and of its plug-ins.
  context.assets = &assets;
  return context;
}

}  // namespace wrenlow
