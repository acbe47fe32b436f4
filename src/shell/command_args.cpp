/*
 * Builds the error texts for page arguments and turns a page's channel object into a Channel bound
 * to the calling window.
 */
#include "shell/command_args.h"

namespace wrenlow {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

std::string json_reader_message(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  // nlohmann prefixes every message with "[json.exception.<kind>.<id>] ".
  if (text.starts_with("[json.exception.")) {
    // When the tag has no closing "] ", the message is kept whole.
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

Result<Channel> decode_channel(const Json& value, const CallSite& site) {
  const auto id = value.find(std::string(kChannelKey));
  // Parsed text gives non-negative integers as unsigned; values built in code may be signed.
  const bool whole_number = id != value.end() && (id->is_number_unsigned() || (id->is_number_integer() && *id >= 0));
  if (!whole_number) return fail("expected a channel created by the page");
  // The window label is copied, so the channel can outlive the call site's views.
  return Channel(site.app, std::string(site.window), id->get<std::uint64_t>());
}

}  // namespace wrenlow
