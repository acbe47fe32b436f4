#include "lib/desktop/external_link.h"

namespace wrenlow {

bool is_web_link(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

Status open_external_url(LinkOpener& opener, const std::string& url) {
  if (!is_web_link(url)) return fail("Wrenlow only opens http/https account links.");
  if (auto opened = opener.open_with_default_handler(url); !opened)
    return fail("Windows could not open the Wrenlow link: " + opened.error());
  return {};
}

}  // namespace wrenlow
