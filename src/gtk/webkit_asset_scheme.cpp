/*
 * Answers requests for the application scheme inside WebKit. The scheme handler checks the URI and
 * hands the path to a worker that runs assets::serve. The worker posts the answer back to the main
 * thread, where finish wraps the body in GBytes and a memory stream and completes the request. The
 * request reference travels as a shared pointer whose final unref is also posted to the main
 * thread. A Server record, owned by the web context through the destroy callback given at
 * registration, carries the asset set and the task runner to every request.
 */
#include "gtk/webkit_asset_scheme.h"

#include <exception>
#include <memory>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "gtk/glib_main_thread.h"
#include "gtk/gtk_handles.h"
#include "shell/app_origin.h"

namespace wrenlow::shell {

namespace {

struct Server {
  const assets::AssetSet* assets;
  TaskRunner* tasks;
};

// A reference that may travel through worker threads; its last holder releases it on the UI
// thread, where WebKit objects live.
using SharedRequest = std::shared_ptr<WebKitURISchemeRequest>;
SharedRequest share(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  return SharedRequest(request, [](WebKitURISchemeRequest* r) { post_to_main([r] { g_object_unref(r); }); });
}

void free_body(gpointer body) {
  // Takes back ownership of the vector released in finish, so the vector is deleted when GLib
  // drops the last reference to the GBytes.
  std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(body)).reset();
}

bool is_head(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method != nullptr && std::string_view(method) == "HEAD";
}

void finish(WebKitURISchemeRequest* request, assets::Response answer) {
  // HEAD gets the headers GET would, and the length of the body it would get, without the body.
  if (is_head(request)) {
    // The length is read before the body is cleared: a 1200-byte page asked with HEAD gets
    // Content-Length 1200, while the stream built below is empty.
    answer.headers.emplace_back("Content-Length", std::to_string(answer.bytes().size()));
    answer.body.clear();
    answer.embedded_body = {};
  }
  GBytesPtr bytes;
  const gsize size = answer.bytes().size();
  if (!answer.embedded_body.empty()) {
    // The executable's own bytes: they outlive every request.
    bytes.reset(g_bytes_new_static(answer.embedded_body.data(), size));
  } else {
    // The vector is moved to the heap so its buffer stays valid until GBytes calls free_body; the
    // data pointer is taken before release hands ownership over.
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(answer.body));
    const void* data = body->data();
    bytes.reset(g_bytes_new_with_free_func(data, size, free_body, body.release()));
  }
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.mime.c_str());
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail_request(WebKitURISchemeRequest* request, const char* why) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void start_serving(WebKitURISchemeRequest* request, const Server& server) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only URIs on the application origin are served; any other request is finished at once with a
  // not-found error and never reaches a worker.
  if (uri == nullptr || !is_app_url(uri)) {
    fail_request(request, "no such application page");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The path is copied into the task because WebKit's string belongs to the request, and the
  // shared reference keeps the request alive while the worker runs.
  server.tasks->spawn([request = share(request), path = std::string(path ? path : "/"), assets = server.assets] {
    assets::Response answer;
    try {
      answer = assets::serve(*assets, path);
    } catch (const std::exception& e) {
      // Every request is answered, also when serving it failed.
      answer = assets::Response{.status = 500, .mime = "text/plain", .body = {}, .headers = {}, .embedded_body = {}};
      // The exception's message becomes the plain-text body of a status 500 answer.
      const std::string_view text = e.what();
      answer.body.assign(text.begin(), text.end());
      answer.headers.emplace_back("Content-Type", "text/plain");
    }
    // WebKit objects are touched only on the main thread, so the finished answer is moved there
    // before finish runs.
    post_to_main([request, answer = std::move(answer)]() mutable { finish(request.get(), std::move(answer)); });
  });
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  try {
    start_serving(request, *static_cast<Server*>(data));
  } catch (...) {
    // Any exception thrown while starting still finishes the request, with an error, so WebKit is
    // never left waiting on it.
    fail_request(request, "the page could not be served");
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const assets::AssetSet& assets, TaskRunner& tasks) {
  const std::string scheme(kAppScheme);
  auto server = std::make_unique<Server>(Server{&assets, &tasks});
  // WebKit keeps the Server as the handler's user data and deletes it through this destroy
  // function, which turns it back into a unique_ptr.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, server.release(), [](gpointer data) {
    std::unique_ptr<Server>(static_cast<Server*>(data)).reset();
  });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace wrenlow::shell
