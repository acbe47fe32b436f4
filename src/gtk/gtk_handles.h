#pragma once

// Owning handles for the GLib, GTK and WebKit objects the shell keeps: every reference taken is
// released by a unique_ptr deleter, also on early returns.

#include <memory>

#include <glib-object.h>
#include <glib.h>
#include <webkit2/webkit2.h>

namespace wrenlow::shell {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
// A GObject reference this handle owns (from a _new constructor or an explicit g_object_ref).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes an extra reference on `object` and owns it.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct ScriptMessageReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ScriptMessageReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptMessageReplyUnref>;

struct SoupHeadersUnref {
  void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersUnref>;

struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;

}  // namespace wrenlow::shell
