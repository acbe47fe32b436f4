/*
 * Builds the GTK backend by moving the assembled parts into a DesktopApp, which then owns them;
 * the hooks are copied.
 */
#include "gtk/gtk_shell.h"

#include <utility>

#include "gtk/gtk_desktop_app.h"

namespace wrenlow::shell {

std::shared_ptr<ShellApp> make_gtk_shell(AppParts parts, const AppContext& context, const LaunchOptions& options) {
  return std::make_shared<DesktopApp>(std::move(parts.managed), std::move(parts.plugins), parts.hooks,
                                      std::move(parts.router), context, options);
}

}  // namespace wrenlow::shell
