#pragma once

#include <span>
#include <string_view>

#include "core/invocation.h"
#include "shell/app.h"
#include "lib/command_context.h"
#include "lib/command_handler.h"

// The program's own IPC commands and their dispatcher.
//
// The shell hands every call it does not route to its plug-ins to `handle_invoke`. A name is
// matched exactly (byte for byte: no case folding, trimming or prefixes); a matched command takes
// its page arguments, runs its body and answers the call. An unmatched name returns false and the
// shell answers "Command {name} not found" - so does a program command whose body is not yet
// registered.
//
// Registering a command: write its body as a plain function of the context and its decoded page
// arguments, returning Result<R> (R = void answers null; std::optional<T> answers null or the
// value; any other R is sent as its JSON form, so records need a to_json):
//
//     Result<void> set_tracking_active(const CommandContext& context, bool active);
//
// then add one line to the table in dispatcher.cpp naming the command, its kind and its page
// arguments in the order they are taken:
//
//     {"set_tracking_active", sync_command(&set_tracking_active, boolean_arg("active"))},
//
// `sync_command` runs the body on the UI thread; `async_command` moves the call into a task of
// the app's async run time (for the update commands, which wait on the network). Argument
// decoders (host/command_args.h): `text_arg`, `boolean_arg`, `json_arg<T>` (anything nlohmann can
// read), `channel_arg` (a channel from web/shell/channel.ts) and `decoded_arg(key, fn)` for a
// custom decoder `Result<T> fn(const Json&)` whose error text is the reason in
// "invalid args `{key}` for command `{command}`: {reason}". A missing key is reported as
// "command {command} missing required key {key}". Services a body needs (the input simulator, the
// credential store, ...) come from the CommandContext, built per call in `command_context`.
//
// The program's commands: quit_app, desktop_platform, get_active_window_info,
// execute_control_actions, set_tracking_active, secure_get_controller_token,
// secure_set_controller_token, secure_delete_controller_token, open_external_url (synchronous);
// check_for_update, install_update (asynchronous).

namespace wrenlow {

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};

// The registered commands.
std::span<const CommandEntry> command_table();

// The registered command with exactly this name, or null.
const CommandEntry* find_command(std::string_view name);

// What a command body is handed: the app and the values and services managed by it.
CommandContext command_context(App& app);

// Answers the call and returns true when the name is one of the program's commands; otherwise
// leaves it unanswered and returns false. UI thread, inside the router's guard
// (run_call_guarded), which answers a command that throws.
bool handle_invoke(App& app, Invocation invocation);

}  // namespace wrenlow
