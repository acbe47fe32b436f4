#include "host/application.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace wrenlow::shell {

Result<int> Builder::run(const AppContext& context, const LaunchOptions& options, ShellRunner shell) && {
  AppParts parts{.managed = std::move(managed_),
                 .plugins = std::move(plugins_),
                 .hooks = Hooks{setup_, window_event_},
                 .router = CommandRouter{}};
  parts.router.set_invoke_handler(invoke_handler_);
  if (access_check_) parts.router.set_access_check(std::move(access_check_));
  Result<int> ended = shell(std::move(parts), context, options);
  if (!ended) return ended;
  // The process ends here, as the loop asked: the windows are closed, and background tasks (a
  // download, say) are abandoned rather than waited for.
  std::fflush(nullptr);
  std::_Exit(*ended);
}

}  // namespace wrenlow::shell
