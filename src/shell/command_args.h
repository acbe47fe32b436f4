#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/invocation.h"
#include "core/result.h"
#include "shell/app.h"
#include "shell/channel.h"

namespace wrenlow {

// Where a call came from: for decoders that need more than the value itself (channels).
struct CallSite {
  App& app;
  std::string_view command;
  std::string_view window;
};

// One page argument of a command: the key in the page's argument object and how its value
// becomes a T. A decoder's error text is the {reason} of the argument error.
template <class T>
struct Arg {
  using Value = T;
  std::string_view key;
  std::function<Result<T>(const Json& value, const CallSite& site)> decode;
};

// "invalid args `{key}` for command `{command}`: {reason}"
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
// "command {command} missing required key {key}"
std::string missing_key_reason(std::string_view command, std::string_view key);
// The JSON reader's message of a failed conversion, without the library's "[json.exception...] " tag.
std::string json_reader_message(const nlohmann::json::exception& error);

// Converts with the JSON reader (nlohmann's from_json for T); its message is the reason on failure.
template <class T>
Result<T> read_json(const Json& value) {
  try {
    return value.get<T>();
  } catch (const nlohmann::json::exception& e) {
    return fail(json_reader_message(e));
  }
}

// Takes `arg` out of the page's argument object, or the full argument error text.
template <class T>
Result<T> take_arg(const Arg<T>& arg, const Json& args, const CallSite& site) {
  // find() answers end() for anything that is not an object, so a missing object reads as a missing key.
  const auto found = args.find(std::string(arg.key));
  if (found == args.end())
    return fail(argument_error(site.command, arg.key, missing_key_reason(site.command, arg.key)));
  Result<T> value = arg.decode(*found, site);
  if (!value) return fail(argument_error(site.command, arg.key, value.error()));
  return value;
}

// Any type the JSON reader can convert (a type with from_json, a list of such types, ...).
template <class T>
Arg<T> json_arg(std::string_view key) {
  return {key, [](const Json& value, const CallSite&) { return read_json<T>(value); }};
}

// A custom decoder: returns the value or the reason it is not acceptable.
template <class T>
Arg<T> decoded_arg(std::string_view key, Result<T> (*decode)(const Json&)) {
  return {key, [decode](const Json& value, const CallSite&) { return decode(value); }};
}

inline Arg<std::string> text_arg(std::string_view key) { return json_arg<std::string>(key); }
inline Arg<bool> boolean_arg(std::string_view key) { return json_arg<bool>(key); }

// The page's form of a channel: {"__wrenlowChannel": id} (web/shell/channel.ts writes it).
inline constexpr std::string_view kChannelKey = "__wrenlowChannel";
Result<Channel> decode_channel(const Json& value, const CallSite& site);
inline Arg<Channel> channel_arg(std::string_view key) { return {key, &decode_channel}; }

}  // namespace wrenlow
