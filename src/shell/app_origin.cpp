/*
 * Builds and recognises addresses under the fixed application origin.
 */
#include "shell/app_origin.h"

namespace wrenlow::shell {

std::string app_url(std::string_view page) {
  std::string url(kAppOrigin);
  if (!page.starts_with('/')) url += '/';
  url += page;
  return url;
}

bool is_app_url(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace wrenlow::shell
