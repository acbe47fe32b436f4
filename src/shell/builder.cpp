#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/application.h"
#include "shell/desktop_app.h"

namespace wrenlow::shell {

Result<int> Builder::run(const AppContext& context, const LaunchOptions& options) && {
  CommandRouter router;
  router.set_invoke_handler(invoke_handler_);
  if (access_check_) router.set_access_check(std::move(access_check_));
  DesktopApp app(std::move(managed_), std::move(plugins_), Hooks{setup_, window_event_}, std::move(router), context,
                 options);
  Result<int> ended = app.run();
  if (!ended) return ended;
  // The process ends here, as the loop asked: the windows are closed, and background tasks (a
  // download, say) are abandoned rather than waited for.
  std::fflush(nullptr);
  std::_Exit(*ended);
}

}  // namespace wrenlow::shell
