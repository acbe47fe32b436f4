#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace wrenlow::updater {

// An absolute URL as libcurl's URL parser normalises it.
struct Url {
  std::string text;    // the normalised address
  std::string scheme;  // lower case
  std::string host;
};

// Parses an absolute URL. The error is the parser's own description ("Bad scheme", ...).
Result<Url> parse_absolute_url(std::string_view text);

// The address parses and its scheme is exactly "https".
bool is_https_url(std::string_view text);

}  // namespace wrenlow::updater
