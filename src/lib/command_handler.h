#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/invocation.h"
#include "core/result.h"
#include "shell/command_args.h"
#include "lib/command_context.h"

namespace wrenlow {

// Answers one invocation of a command, now or later. Called by the dispatcher inside the
// router's guard (run_call_guarded); a handler answers every invocation exactly once.
using CommandHandler = std::function<void(const CommandContext&, Invocation&&)>;

namespace detail {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// A body's result as the page receives it: null for no result or an absent optional value,
// else the value's JSON form; a failure stays the error text.
template <class R>
Result<Json> to_answer(Result<R>&& result) {
  if (!result) return fail(std::move(result.error()));
  if constexpr (std::is_void_v<R>) {
    return Json(nullptr);
  } else if constexpr (is_optional_v<R>) {
    if (!result->has_value()) return Json(nullptr);
    return Json(std::move(**result));
  } else {
    return Json(std::move(*result));
  }
}

template <class T>
bool take_into(const Arg<T>& arg, const Json& args, const CallSite& site, std::optional<T>& slot, std::string& error) {
  Result<T> value = take_arg(arg, args, site);
  if (!value) {
    error = std::move(value.error());
    return false;
  }
  slot.emplace(std::move(*value));
  return true;
}

template <class R, class... A, std::size_t... I>
void decode_and_run(Result<R> (*body)(const CommandContext&, A...), const std::tuple<Arg<std::decay_t<A>>...>& specs,
                    const CommandContext& context, Invocation& call, std::index_sequence<I...>) {
  [[maybe_unused]] const CallSite site{context.app, call.name, call.window};
  std::tuple<std::optional<std::decay_t<A>>...> values;
  std::string error;
  // The fold stops at the first argument that cannot be taken; the body then does not run.
  const bool complete = (take_into(std::get<I>(specs), call.args, site, std::get<I>(values), error) && ...);
  if (!complete) {
    call.resolver.reject(std::move(error));
    return;
  }
  call.resolver.answer(to_answer(body(context, std::move(*std::get<I>(values))...)));
}

}  // namespace detail

// A command whose body runs on the calling (UI) thread. The page arguments are taken in the
// order given; their types must match the body's parameters after the context.
template <class R, class... A>
CommandHandler sync_command(Result<R> (*body)(const CommandContext&, A...), Arg<std::decay_t<A>>... args) {
  return [body, specs = std::make_tuple(std::move(args)...)](const CommandContext& context, Invocation&& call) {
    detail::decode_and_run(body, specs, context, call, std::index_sequence_for<A...>{});
  };
}

// Runs `handler` for `call` inside run_call_guarded, where no router stands above it (the task of
// an asynchronous command), so every call is answered even when a body has a bug.
void run_guarded(const CommandHandler& handler, const CommandContext& context, Invocation&& call);

// A command whose whole invocation moves into a task of the app's async run time; arguments are
// taken inside the task, which answers when the body ends. The caller returns at once.
template <class R, class... A>
CommandHandler async_command(Result<R> (*body)(const CommandContext&, A...), Arg<std::decay_t<A>>... args) {
  CommandHandler run = sync_command(body, std::move(args)...);
  return [run = std::move(run)](const CommandContext& context, Invocation&& call) {
    context.app.tasks().spawn(
        [run, context, call = std::move(call)]() mutable { run_guarded(run, context, std::move(call)); });
  };
}

}  // namespace wrenlow
