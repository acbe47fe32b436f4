#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "core/invocation.h"
#include "gtk/gtk_handles.h"
#include "shell/app.h"
#include "shell/command_router.h"
#include "shell/pending_calls.h"

namespace wrenlow::shell {

// The road between the pages and the host.
//
// Page -> host: the document-start bridge (host_bridge.js) posts each call as JSON text
// {token, cmd, args} to a script message handler with reply. A call is accepted only from a view
// the host created and attached here, while that view shows a page of the application origin, and
// only with the view's bridge token (which frames the host did not inject never see). Every call
// gets exactly one reply, {"ok":true,"value":…} or {"ok":false,"error":"text"}, which the bridge
// turns into a resolved value or a rejection with the plain text - unless its page goes away
// first: then the call is dropped unanswered and its resolver reads abandoned().
//
// Host -> page: events and channel messages are evaluated as one call of the bridge's deliver().
class IpcTransport {
 public:
  IpcTransport(App& app, const CommandRouter& router) : app_(app), router_(router) {}
  IpcTransport(const IpcTransport&) = delete;
  IpcTransport& operator=(const IpcTransport&) = delete;

  // Installs the bridge and `page_scripts` into `manager` (the content manager of `view`, made
  // for it alone) and routes its calls as coming from the window `label`. UI thread.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label,
              std::span<const std::string> page_scripts);

  // Sends the answer of call `id`; a call already answered or dropped is ignored. UI thread.
  void finish(std::uint64_t id, Result<Json> answer);

  // The page of window `label` went away (a new page, or the window closed): its calls still
  // waiting are dropped and their resolvers told. UI thread.
  void drop_calls_of(std::string_view label);

  // Script texts that hand a message to the page's bridge.
  static std::string event_script(std::string_view event, const Json& payload);
  static std::string channel_script(std::uint64_t channel, std::string_view message_json);

  static constexpr const char* kHandlerName = "wrenlowIpc";

 private:
  struct View;
  struct Pending {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer view);
  // Throws nothing but an allocation failure: every command runs inside the router's guard.
  void receive(View& view, JSCValue* value, WebKitScriptMessageReply* reply);
  void reply_now(JSCValue* value, WebKitScriptMessageReply* reply, const Result<Json>& answer);

  App& app_;
  const CommandRouter& router_;
  PendingCalls<Pending> pending_;  // UI thread only
};

// The reply envelope as the bridge reads it.
std::string encode_reply(const Result<Json>& answer);

}  // namespace wrenlow::shell
