/*
 * Opens a URL with GIO's default application for its scheme. open_with_default_handler builds a
 * launch context, undoes each of the program's environment changes in it, and hands the URL to
 * g_app_info_launch_default_for_uri; the factory only wraps the changes into the opener.
 */
#include "platform/linux/gio_link_opener.h"

#include <gio/gio.h>

#include <utility>

#include "glib/glib_handles.h"

namespace wrenlow {
namespace {

using glib::GErrorPtr;

class GioLinkOpener final : public LinkOpener {
 public:
  explicit GioLinkOpener(platform::EnvironmentChanges host_environment)
      : host_environment_(std::move(host_environment)) {}

  Status open_with_default_handler(const std::string& url) override {
    // The launch context starts from the program's environment; each change is undone in it.
    glib::GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    // A change with an earlier value restores that value; one without unsets the variable the
    // program added.
    for (const platform::EnvironmentChange& change : host_environment_) {
      if (change.before)
        g_app_launch_context_setenv(context.get(), change.name.c_str(), change.before->c_str());
      else
        g_app_launch_context_unsetenv(context.get(), change.name.c_str());
    }
    GError* raw_error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), context.get(), &raw_error);
    // Wrapped before the result is checked, so the error is freed on both paths.
    GErrorPtr error(raw_error);
    if (launched) return {};
    // A failure without a GError or message still gets a readable text.
    return fail(error && error->message ? error->message : "no application is registered for this link");
  }

 private:
  platform::EnvironmentChanges host_environment_;
};

}  // namespace

std::unique_ptr<LinkOpener> make_gio_link_opener(platform::EnvironmentChanges host_environment) {
  return std::make_unique<GioLinkOpener>(std::move(host_environment));
}

}  // namespace wrenlow
