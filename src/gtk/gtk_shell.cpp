#include "gtk/gtk_shell.h"

#include <utility>

#include "gtk/gtk_desktop_app.h"

namespace wrenlow::shell {

Result<int> run_gtk_shell(AppParts parts, const AppContext& context, const LaunchOptions& options) {
  DesktopApp app(std::move(parts.managed), std::move(parts.plugins), parts.hooks, std::move(parts.router), context,
                 options);
  return app.run();
}

}  // namespace wrenlow::shell
