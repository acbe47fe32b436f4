/*
 * Registers the page's window and web-view commands with the router, each a plain function over
 * the WindowHost. register_window_commands wraps every entry of kCommands through
 * sync_plugin_command and captures the host by reference, so the host must outlive the router's
 * use of those commands. Most commands first resolve their target with open_window. It takes the
 * label argument or the caller's window, and fails with no_window_text when no such window is
 * open.
 */
#include "shell/window_commands.h"

#include <utility>

#include "shell/plugins/plugin_call.h"
#include "shell/window_args.h"

namespace wrenlow::shell {
namespace {

Result<bool> decode_flag(const Json& value) {
  if (!value.is_boolean()) return fail("expected true or false");
  return value.get<bool>();
}

const Arg<int> kWidth = decoded_arg<int>("width", &decode_pixel_length);
const Arg<int> kHeight = decoded_arg<int>("height", &decode_pixel_length);
const Arg<int> kX = decoded_arg<int>("x", &decode_pixel_position);
const Arg<int> kY = decoded_arg<int>("y", &decode_pixel_position);
// One "value" flag serves both set_always_on_top and set_focusable.
const Arg<bool> kValue = decoded_arg<bool>("value", &decode_flag);

// The label of an open window that the call names (or the caller), or why there is none.
Result<std::string> open_window(const WindowHost& host, const PluginCall& call) {
  auto label = target_window(call.args, call.site);
  if (!label) return fail(label.error());
  // Checked before any other argument, so a window that is not open is reported even when size or
  // position arguments are also wrong.
  if (!host.has_window(*label)) return fail(no_window_text(*label));
  return label;
}

using Body = Result<Json> (*)(WindowHost&, const PluginCall&);

// Takes no argument.
Result<Json> get_all_windows(WindowHost& host, const PluginCall&) { return Json(host.window_labels()); }

Result<Json> close(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  if (*label == call.site.window) {
    // A page closing its own window: the answer goes out first, the window after it, outside the
    // view's own message handler.
    call.site.app.post([&host, label = std::move(*label)] { host.request_close(label); });
  } else {
    // Another window is asked to close at once, within this call.
    host.request_close(*label);
  }
  return Json(nullptr);
}

Result<Json> available_monitors(WindowHost& host, const PluginCall&) {
  Json monitors = Json::array();
  // No monitors give an empty array, not null.
  for (const Monitor& monitor : host.monitors()) monitors.push_back(monitor_json(monitor));
  return monitors;
}

Result<Json> current_monitor(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  const auto monitor = host.monitor_of(*label);
  // null when the host finds no monitor for the window.
  return monitor ? monitor_json(*monitor) : Json(nullptr);
}

Result<Json> set_size(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  // Both sizes follow decode_pixel_length, so a size that rounds to 0 or below is refused.
  auto width = call.arg(kWidth);
  if (!width) return fail(width.error());
  auto height = call.arg(kHeight);
  if (!height) return fail(height.error());
  host.set_size(*label, *width, *height);
  return Json(nullptr);
}

Result<Json> set_position(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  auto x = call.arg(kX);
  if (!x) return fail(x.error());
  auto y = call.arg(kY);
  if (!y) return fail(y.error());
  host.set_position(*label, *x, *y);
  return Json(nullptr);
}

Result<Json> set_always_on_top(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  auto on_top = call.arg(kValue);
  if (!on_top) return fail(on_top.error());
  host.set_always_on_top(*label, *on_top);
  return Json(nullptr);
}

Result<Json> set_focusable(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  auto focusable = call.arg(kValue);
  if (!focusable) return fail(focusable.error());
  host.set_focusable(*label, *focusable);
  return Json(nullptr);
}

Result<Json> center(WindowHost& host, const PluginCall& call) {
  auto label = open_window(host, call);
  if (!label) return fail(label.error());
  host.center(*label);
  return Json(nullptr);
}

Result<Json> create_webview_window(WindowHost& host, const PluginCall& call) {
  auto options = decode_webview_window_options(call.args, call.site);
  if (!options) return fail(options.error());
  // A label already in use is refused here, before the host is asked to create anything.
  if (host.has_window(options->label))
    return fail("A window labelled \"" + options->label +
                "\" is already open; close it first or choose another label.");
  if (auto created = host.create_webview_window(*options); !created) return fail(created.error());
  return Json(nullptr);
}

constexpr std::pair<std::string_view, Body> kCommands[] = {
    {"plugin:window|get_all_windows", &get_all_windows},
    {"plugin:window|close", &close},
    {"plugin:window|available_monitors", &available_monitors},
    {"plugin:window|current_monitor", &current_monitor},
    {"plugin:window|set_size", &set_size},
    {"plugin:window|set_position", &set_position},
    {"plugin:window|set_always_on_top", &set_always_on_top},
    {"plugin:window|set_focusable", &set_focusable},
    {"plugin:window|center", &center},
    {"plugin:webview|create_webview_window", &create_webview_window},
};

}  // namespace

std::string no_window_text(std::string_view label) { return "No window is labelled \"" + std::string(label) + "\"."; }

Status register_window_commands(CommandRouter& router, WindowHost& host) {
  for (const auto& [name, body] : kCommands) {
    // The body pointer is captured by value and the host by reference, so every command runs
    // against the same host.
    auto command = sync_plugin_command([&host, body](const PluginCall& call) { return body(host, call); });
    // Registration stops at the first name the router refuses, with that name in the error.
    if (!router.add(std::string(name), std::move(command)))
      return fail("command " + std::string(name) + " is registered twice");
  }
  return {};
}

}  // namespace wrenlow::shell
