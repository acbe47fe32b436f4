// The baseline of the start-up benchmark (bench/startup_bench.py): a bare GTK window with one
// WebKitGTK view showing the same embedded page, with nothing of the program around it - no
// plug-ins, no context thread, no access checks; assets are decompressed on the UI thread. Page
// calls get the answer "linux" straight from the message handler.
//
// Usage: wrenlow-bare-webview [--automation]   (WebDriver's browserName: "wrenlow-bare-webview")

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/assets.h"
#include "host_bridge_js.h"

namespace {

// Deleter for std::unique_ptr that drops one GObject reference, so Owned<T> releases the reference
// a constructor function returned when it goes out of scope.
template <class T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

// Set once in main before the page loads; create_web_view hands this same view to any automation
// session instead of opening a new one.
WebKitWebView* main_view = nullptr;

// Handler for each wrenlow: request: it looks the path up in the embedded assets synchronously on
// the UI thread and answers with the stored status, MIME type and headers. A request without a
// path is served as "/".
void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = std::make_unique<wrenlow::assets::Response>(
      wrenlow::assets::serve(wrenlow::assets::embedded_assets(), path ? path : "/"));
  // The GBytes wraps the response body without copying it, and its free function deletes the whole
  // Response, so the body lives as long as WebKit still reads from the stream.
  GBytes* bytes = g_bytes_new_with_free_func(
      answer->body.data(), answer->body.size(),
      [](gpointer data) { std::unique_ptr<wrenlow::assets::Response>(static_cast<wrenlow::assets::Response*>(data)); },
      answer.get());
  // From here the GBytes owns the Response; this reference stays usable for the status, MIME type
  // and headers because the memory stream keeps the GBytes alive.
  wrenlow::assets::Response& response = *answer.release();
  Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The memory stream took its own reference, so dropping ours leaves the stream as the owner of
  // the body.
  g_bytes_unref(bytes);
  // A length of -1 leaves the stream length unknown to WebKit.
  Owned<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(stream.get(), -1));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.mime.c_str());
  // Not wrapped in Owned because webkit_uri_scheme_response_set_http_headers takes ownership of
  // the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// Answers every message on the wrenlowIpc channel with the same JSON text, whatever the page sent;
// returning TRUE tells WebKit the reply has been given.
gboolean answer_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  Owned<JSCValue> answer(jsc_value_new_string(jsc_value_get_context(value), R"({"ok":true,"value":"linux"})"));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

WebKitWebView* create_web_view(WebKitAutomationSession*, gpointer) { return main_view; }

// Names the application so a WebDriver client asking for browserName "wrenlow-bare-webview"
// matches, and routes the session's window creation to the one existing view.
void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "wrenlow-bare-webview");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Only an exact first argument "--automation" turns automation on.
  const bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
  // Without automation the inspector server variable is removed so the baseline starts no remote
  // inspector.
  if (!automation) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  gtk_init(&argc, &argv);

  // An ephemeral context keeps no website data between runs.
  Owned<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  webkit_web_context_register_uri_scheme(context.get(), "wrenlow", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Registering the scheme as secure and CORS-enabled lets the page fetch from it the way it would
  // from an HTTPS origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, "wrenlow");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "wrenlow");
  if (automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(automation_started), nullptr);
  }

  Owned<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::string bridge(wrenlow::shell::kHostBridgeScript);
  // Fills the two placeholders of the bridge script: the handler name must equal the one
  // registered below, and the token becomes the JSON string "bare". Only the first occurrence of
  // each marker is replaced.
  for (auto [marker, value] : {std::pair<std::string, std::string>{"__WRENLOW_HANDLER_NAME__", "wrenlowIpc"},
                               {"__WRENLOW_BRIDGE_TOKEN__", "\"bare\""}})
    bridge.replace(bridge.find(marker), marker.size(), value);
  // Injected at document start in the top frame so the bridge exists before any page script runs.
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  // Registered with reply in the default script world (null), matching the detailed signal
  // connected on the next line.
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "wrenlowIpc", nullptr);
  g_signal_connect(content.get(), "script-message-with-reply-received::wrenlowIpc", G_CALLBACK(answer_call), nullptr);

  // is-controlled-by-automation is given at construction, together with the context and content
  // manager the view must use.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                            content.get(), "is-controlled-by-automation", automation, nullptr));
  main_view = WEBKIT_WEB_VIEW(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Wrenlow");
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A page calling window.close destroys the window, and its destroy handler then ends gtk_main.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  webkit_web_view_load_uri(main_view, "wrenlow://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
