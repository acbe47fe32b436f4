#include "shell/application.h"

#include "core/process_end.h"

#include <memory>
#include <utility>

namespace wrenlow::shell {

Result<int> Builder::run(const AppContext& context, const LaunchOptions& options, ShellBackend shell) && {
  AppParts parts{.managed = std::move(managed_),
                 .plugins = std::move(plugins_),
                 .hooks = Hooks{setup_, window_event_, end_request_},
                 .router = CommandRouter{}};
  parts.router.set_invoke_handler(invoke_handler_);
  if (access_check_) parts.router.set_access_check(std::move(access_check_));
  const std::shared_ptr<ShellApp> app = shell(std::move(parts), context, options);
  Result<int> ended = app->run();
  if (!ended) return ended;
  // The process ends here, as the loop asked, with the windows closed but the application left in
  // place: an exit thread that wakes now still finds it, and background tasks (an update check
  // waiting on the network, a download) are abandoned rather than waited for.
  end_process(*ended);
}

}  // namespace wrenlow::shell
