#pragma once

#include <string>
#include <string_view>

#include "core/invocation.h"
#include "core/result.h"

namespace wrenlow::shell {

// One call as the page's bridge script posts it: {"token": ..., "cmd": ..., "args": {...}}.
struct PageMessage {
  std::string token;  // the bridge token of the window that sent it
  std::string cmd;    // the command name, as sent
  Json args;          // the page's object of named arguments (an empty object when absent)
};

// Reads the text the bridge script posted. Anything but a JSON object with a text `cmd` and a
// text `token` fails with "Wrenlow could not read the command message."; text nested deeper than
// the JSON reader's limit, or an object giving a key twice, fails with that text and the reason,
// before any value is built from it.
[[nodiscard]] Result<PageMessage> read_page_message(std::string_view text);

}  // namespace wrenlow::shell
