#pragma once

#include <string>

#include "core/result.h"

namespace wrenlow {

// Hands a URL to the desktop's default handler for its scheme (the user's browser for web links).
// No program is named and no command line is built from the URL. Does not wait for the handler.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  [[nodiscard]] virtual Status open_with_default_handler(const std::string& url) = 0;
};

}  // namespace wrenlow
