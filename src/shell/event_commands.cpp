/*
 * Serves the page's four event commands over one shared EventListeners table. Argument decoders
 * check event names and listener ids before any handler acts. EventCommands holds the table and
 * the delivery callback, and each of its members answers one command with a JSON result.
 * register_event_commands builds one EventCommands, shares it among the router's handlers through
 * a shared_ptr, and adds them in table order.
 */
#include "shell/event_commands.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/event_name.h"
#include "shell/plugins/plugin_call.h"
#include "shell/window_args.h"

namespace wrenlow::shell {
namespace {

// The page numbers its listeners itself; ids stay within the integers a script can hold exactly.
constexpr std::uint64_t kLargestListenerId = (std::uint64_t{1} << 53) - 1;

Result<std::string> decode_event_name(const Json& value) {
  if (!value.is_string()) return fail("expected an event name (text)");
  const auto& name = value.get_ref<const std::string&>();
  if (!is_valid_event_name(name))
    return fail("an event name is made of letters, digits and the characters - / : _, and is not empty");
  return name;
}

// Accepts a positive integer up to kLargestListenerId, whether it is stored signed or unsigned.
// For example, 0, -3, 2.5 and 2^53 all fail with the same text.
Result<std::uint64_t> decode_listener_id(const Json& value) {
  // Parsed text gives non-negative integers as unsigned; values built in code may be signed.
  const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() > 0);
  if (!whole || value.get<std::uint64_t>() == 0 || value.get<std::uint64_t>() > kLargestListenerId)
    return fail("expected the id of a listener of this page (a whole number from 1 to 2^53 - 1)");
  return value.get<std::uint64_t>();
}

const Arg<std::string> kEvent = decoded_arg<std::string>("event", &decode_event_name);
const Arg<std::uint64_t> kHandler = decoded_arg<std::uint64_t>("handler", &decode_listener_id);
const Arg<std::uint64_t> kEventId = decoded_arg<std::uint64_t>("eventId", &decode_listener_id);
const Arg<std::string> kTarget = decoded_arg<std::string>("target", &decode_window_label);

// A call without a "payload" argument delivers JSON null rather than failing.
Json payload_of(const PluginCall& call) {
  const auto found = call.args.find("payload");
  return found == call.args.end() ? Json(nullptr) : *found;
}

struct EventCommands {
  EventListeners& listeners;
  EventDelivery deliver;

  Result<Json> listen(const PluginCall& call) const {
    auto event = call.arg(kEvent);
    if (!event) return fail(event.error());
    auto id = call.arg(kHandler);
    if (!id) return fail(id.error());
    // Listening again with an id the window already has moves that id to the new event. The id is
    // echoed back to the page.
    listeners.add(call.site.window, *id, *event);
    return Json(*id);
  }

  Result<Json> unlisten(const PluginCall& call) const {
    auto id = call.arg(kEventId);
    if (!id) return fail(id.error());
    // Removing a listener that is already gone is not an error: the page may unlisten twice.
    listeners.remove(call.site.window, *id);
    return Json(nullptr);
  }

  Result<Json> emit(const PluginCall& call) const {
    auto event = call.arg(kEvent);
    if (!event) return fail(event.error());
    const Json payload = payload_of(call);
    // Delivery goes to every window with a listener of the event, the sender's included, in label
    // order. When no window listens, nothing is sent and the call still succeeds.
    for (const std::string& window : listeners.windows_listening(*event)) deliver(window, *event, payload);
    return Json(nullptr);
  }

  Result<Json> emit_to(const PluginCall& call) const {
    auto target = call.arg(kTarget);
    if (!target) return fail(target.error());
    auto event = call.arg(kEvent);
    if (!event) return fail(event.error());
    // The target is decoded before the event, so a call with both wrong reports the target. A
    // target without a listener of the event gets nothing, and the call still answers null.
    if (listeners.listening(*target, *event)) deliver(*target, *event, payload_of(call));
    return Json(nullptr);
  }
};

using Body = Result<Json> (EventCommands::*)(const PluginCall&) const;

constexpr std::pair<std::string_view, Body> kCommands[] = {
    {"plugin:event|listen", &EventCommands::listen},
    {"plugin:event|unlisten", &EventCommands::unlisten},
    {"plugin:event|emit", &EventCommands::emit},
    {"plugin:event|emit_to", &EventCommands::emit_to},
};

}  // namespace

Status register_event_commands(CommandRouter& router, EventListeners& listeners, EventDelivery deliver) {
  auto commands = std::make_shared<const EventCommands>(EventCommands{listeners, std::move(deliver)});
  for (const auto& [name, body] : kCommands) {
    // Each handler copies the shared_ptr, so the EventCommands lives as long as any registered
    // handler. `listeners` is only referenced, so it must outlive them.
    auto command = sync_plugin_command([commands, body](const PluginCall& call) { return ((*commands).*body)(call); });
    // A duplicate name stops registration there, and the commands added before it stay in the
    // router.
    if (!router.add(std::string(name), std::move(command)))
      return fail("command " + std::string(name) + " is registered twice");
  }
  return {};
}

}  // namespace wrenlow::shell
