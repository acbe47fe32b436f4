#include "platform/linux/gio_link_opener.h"

#include <gio/gio.h>

#include "glib/glib_handles.h"

namespace wrenlow {
namespace {

using glib::GErrorPtr;

class GioLinkOpener final : public LinkOpener {
 public:
  Status open_with_default_handler(const std::string& url) override {
    GError* raw_error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (launched) return {};
    return fail(error && error->message ? error->message : "no application is registered for this link");
  }
};

}  // namespace

std::unique_ptr<LinkOpener> make_gio_link_opener() { return std::make_unique<GioLinkOpener>(); }

}  // namespace wrenlow
