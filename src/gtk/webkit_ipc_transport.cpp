/*
 * Carries calls from pages to the host and answers back to them. attach() injects a bridge script
 * holding a fresh random token and the window label, then connects a reply-capable script message
 * handler whose closure owns a View binding. receive() checks the view's current URI, the message
 * type, its parse and its token, and replies at once on any failure. Otherwise it stores the reply
 * and JS context in pending_, wraps a shared DropGuard in the Resolver and routes the command.
 * finish() takes the pending entry by id, so a second answer, or one after drop_calls_of(), finds
 * nothing and is ignored.
 */
#include "gtk/webkit_ipc_transport.h"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "gtk/glib_main_thread.h"
#include "shell/app_origin.h"
#include "shell/page_message.h"
#include "host_bridge_js.h"

namespace wrenlow::shell {

namespace {

// Lenient dumping: a text with broken UTF-8 is sent with replacement characters instead of
// failing the answer.
std::string dump(const Json& value, bool ascii = false) {
  return value.dump(-1, ' ', ascii, Json::error_handler_t::replace);
}

void replace_all(std::string& text, std::string_view marker, std::string_view value) {
  // The search resumes after the inserted value, so a value that itself contains the marker is not
  // replaced again and the loop ends.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
}

std::string bridge_script(std::string_view token, std::string_view label) {
  std::string script(kHostBridgeScript);
  replace_all(script, "__WRENLOW_HANDLER_NAME__", IpcTransport::kHandlerName);
  // The token marker becomes a JSON string literal with its quotes; the label marker is matched
  // with its single quotes, so the whole quoted placeholder becomes the JSON literal.
  replace_all(script, "__WRENLOW_BRIDGE_TOKEN__", dump(Json(token)));
  replace_all(script, "'__WRENLOW_WINDOW_LABEL__'", dump(Json(label)));
  return script;
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  // Top frame only and at document start: subframes never receive the bridge or its token, and the
  // bridge exists before any page script runs.
  UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

// Called once per attach, so each view gets its own token.
std::string random_token() {
  GCharPtr uuid(g_uuid_string_random());
  return uuid.get();
}

// Answers a call whose resolver was dropped without answering, so the page's promise settles.
struct DropGuard {
  IpcTransport* transport;
  std::uint64_t id;
  std::string name;
  // Atomic because the resolver may set it on a worker thread while the last owner, which runs the
  // destructor, may be elsewhere.
  std::atomic<bool> sent{false};
  // Runs when the last resolver copy is gone; an unanswered call gets a failure posted to the UI
  // thread, where finish() ignores it if the call was already dropped.
  ~DropGuard() {
    if (sent.load()) return;
    post_to_main([transport = transport, id = id, name = std::move(name)] {
      transport->finish(id, fail("Command " + name + " ended without an answer."));
    });
  }
};

}  // namespace

// A weak reference, so the binding does not keep the web view alive, and receive() sees null once
// the view is gone.
struct IpcTransport::View {
  IpcTransport* transport;
  GWeakRef view;
  std::string label;
  std::string token;

  View(IpcTransport* t, WebKitWebView* v, std::string l, std::string tok)
      : transport(t), label(std::move(l)), token(std::move(tok)) {
    g_weak_ref_init(&view, v);
  }
  ~View() { g_weak_ref_clear(&view); }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
};

// For example, a value 3 encodes as {"ok":true,"value":3}, and an error "x" as
// {"ok":false,"error":"x"}.
std::string encode_reply(const Result<Json>& answer) {
  if (answer) return dump(Json{{"ok", true}, {"value", *answer}});
  return dump(Json{{"ok", false}, {"error", answer.error()}});
}

std::string IpcTransport::event_script(std::string_view event, const Json& payload) {
  // The optional call means a page without the bridge evaluates this without throwing.
  return "globalThis.__wrenlowHost?.deliver(" + dump(Json{{"event", event}, {"payload", payload}}, true) + ");";
}

// message_json is inserted verbatim and must already be JSON; channel 7 with "{}" gives
// globalThis.__wrenlowHost?.deliver({"channel":7,"message":{}});
std::string IpcTransport::channel_script(std::uint64_t channel, std::string_view message_json) {
  std::string script = "globalThis.__wrenlowHost?.deliver({\"channel\":";
  script.append(std::to_string(channel)).append(",\"message\":").append(message_json).append("});");
  return script;
}

void IpcTransport::attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label,
                          std::span<const std::string> page_scripts) {
  auto binding = std::make_unique<View>(this, view, std::move(label), random_token());
  add_script(manager, bridge_script(binding->token, binding->label));
  for (const std::string& script : page_scripts) add_script(manager, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  // The binding lives as long as the connection, that is as long as the content manager.
  g_signal_connect_data(
      manager, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(), G_CALLBACK(on_message),
      binding.release(), [](gpointer data, GClosure*) { std::unique_ptr<View>(static_cast<View*>(data)).reset(); },
      GConnectFlags{});
}

gboolean IpcTransport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
  View& view = *static_cast<View*>(data);
  view.transport->receive(view, value, reply);
  // TRUE tells WebKit this handler takes charge of the reply, which is sent now or later through
  // the retained reference.
  return TRUE;
}

void IpcTransport::receive(View& view, JSCValue* value, WebKitScriptMessageReply* reply) {
  // g_weak_ref_get returns a new strong reference or null; GObjectPtr releases it when receive
  // returns.
  GObjectPtr<WebKitWebView> web_view(static_cast<WebKitWebView*>(g_weak_ref_get(&view.view)));
  const char* uri = web_view ? webkit_web_view_get_uri(web_view.get()) : nullptr;
  // Checked on every message, against the page the view shows now rather than the one it showed at
  // attach time.
  if (uri == nullptr || !is_app_url(uri)) {
    reply_now(value, reply, fail("Wrenlow answers commands only from its own pages."));
    return;
  }

  if (!jsc_value_is_string(value)) {
    reply_now(value, reply, fail("Wrenlow could not read the command message."));
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  auto message = read_page_message(text.get());
  if (!message) {
    reply_now(value, reply, fail(message.error()));
    return;
  }
  if (message->token != view.token) {
    reply_now(value, reply, fail("Wrenlow answers commands only from the windows it created."));
    return;
  }

  // The reply and context are referenced because the answer can come after this callback returns;
  // the label lets drop_calls_of() find the call later.
  const std::uint64_t id = pending_.add(
      view.label,
      Pending{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)), retain(jsc_value_get_context(value))});
  // Copied before args are moved out of message, since the guard keeps its own copy of the name.
  const std::string name = message->cmd;
  // Shared by every copy of the resolver; its destructor fires only when the last copy is
  // destroyed.
  auto guard = std::make_shared<DropGuard>(this, id, name);
  Resolver resolver([guard](Result<Json> answer) {
    // Set before answering, so the guard's destructor never sends a second, failing reply.
    guard->sent = true;
    // Synchronous commands answer on the UI thread: reply at once rather than a loop turn later.
    if (on_main_thread()) {
      guard->transport->finish(guard->id, std::move(answer));
      return;
    }
    post_to_main([transport = guard->transport, id = guard->id, answer = std::move(answer)]() mutable {
      transport->finish(id, std::move(answer));
    });
  });
  pending_.watch(id, resolver);
  router_.route(app_, Invocation{name, std::move(message->args), std::move(resolver), view.label});
}

void IpcTransport::finish(std::uint64_t id, Result<Json> answer) {
  std::optional<Pending> pending = pending_.take(id);
  // Empty when the call was already answered or dropped.
  if (!pending) return;
  const std::string envelope = encode_reply(answer);
  // The string is made in the JS context of the original message, retained in Pending for this.
  GObjectPtr<JSCValue> value(jsc_value_new_string(pending->context.get(), envelope.c_str()));
  webkit_script_message_reply_return_value(pending->reply.get(), value.get());
}

void IpcTransport::drop_calls_of(std::string_view label) { pending_.drop_window(label); }

// Answers without an entry in pending_; used only for calls refused before routing.
void IpcTransport::reply_now(JSCValue* value, WebKitScriptMessageReply* reply, const Result<Json>& answer) {
  const std::string envelope = encode_reply(answer);
  GObjectPtr<JSCValue> reply_value(jsc_value_new_string(jsc_value_get_context(value), envelope.c_str()));
  webkit_script_message_reply_return_value(reply, reply_value.get());
}

}  // namespace wrenlow::shell
