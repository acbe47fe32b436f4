#include "lib/desktop/external_link.h"

namespace wrenlow {

namespace {

// NUL ends the text for the handler that receives the link, so "https://x/\0file:///..." would
// be opened as "https://x/"; other control characters have no place in a link either.
bool holds_control_character(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

bool is_web_link(std::string_view url) {
  return (url.starts_with("http://") || url.starts_with("https://")) && !holds_control_character(url);
}

Status open_external_url(LinkOpener& opener, std::string_view system_name, const std::string& url) {
  if (!is_web_link(url)) return fail("Wrenlow only opens http/https account links.");
  if (auto opened = opener.open_with_default_handler(url); !opened)
    return fail(std::string(system_name) + " could not open the Wrenlow link: " + opened.error());
  return {};
}

}  // namespace wrenlow
