/*
 * Parses the bridge script's posted text with the bounded JSON reader. It checks the message's
 * shape before copying out the token, command and arguments.
 */
#include "shell/page_message.h"

#include <utility>

#include "core/json/bounded_json.h"

namespace wrenlow::shell {

Result<PageMessage> read_page_message(std::string_view text) {
  constexpr std::string_view kUnreadable = "Wrenlow could not read the command message";
  auto message = parse_bounded_json(text);
  if (!message) return fail(std::string(kUnreadable) + ": " + message.error() + ".");
  // Keys are looked up only in an object. Otherwise end() stands for "absent", and the check below
  // fails.
  const auto cmd = message->is_object() ? message->find("cmd") : message->end();
  const auto token = message->is_object() ? message->find("token") : message->end();
  if (!message->is_object() || cmd == message->end() || !cmd->is_string() || token == message->end() ||
      !token->is_string())
    return fail(std::string(kUnreadable) + ".");
  PageMessage read{token->get<std::string>(), cmd->get<std::string>(), Json::object()};
  // `args` is taken whatever its JSON type; only its absence gives the empty object.
  if (auto args = message->find("args"); args != message->end()) read.args = std::move(*args);
  return read;
}

}  // namespace wrenlow::shell
