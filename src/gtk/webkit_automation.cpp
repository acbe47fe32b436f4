#include "gtk/webkit_automation.h"

#include <string>

#include <glib.h>

#include "app_config.h"
#include "gtk/gtk_handles.h"

// The only unit that depends on the automation build option: release packages are built
// without it, and then nothing here can start a session.
namespace wrenlow::shell {

#if defined(WRENLOW_AUTOMATION)

bool automation_built() { return true; }

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  try {
    return (*static_cast<std::function<WebKitWebView*()>*>(data))();
  } catch (...) {
    return nullptr;
  }
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // The driver matches this against the session's browserName (and browserVersion, if asked).
  ApplicationInfoPtr info(webkit_application_info_new());
  static constexpr char kName[] = "wrenlow-desktop";
  static_assert(std::string_view(kName) == kAutomationBrowserName);
  webkit_application_info_set_name(info.get(), kName);
  const config::SemanticVersion& version = config::kSemanticVersion;
  webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()>* create_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), create_view);
}

#else

bool automation_built() { return false; }

void allow_automation(WebKitWebContext*, std::function<WebKitWebView*()>*) {}

#endif

}  // namespace wrenlow::shell
