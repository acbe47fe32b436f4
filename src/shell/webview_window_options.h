#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_config.h"
#include "core/result.h"
#include "shell/command_args.h"

namespace wrenlow::shell {

// A window the page asks for with plugin:webview|create_webview_window. Positions and sizes
// are logical pixels.
struct WebviewWindowOptions {
  std::string label;
  std::string page = "/";  // the page's path inside the application origin, always starting with "/"
  std::string title;       // the label when the page gives none
  std::optional<int> x;    // x and y come together; without them the window is centred
  std::optional<int> y;
  int width = 800;
  int height = 600;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool resizable = true;
  bool skip_taskbar = false;
  bool focus = true;

  // The shell's configuration of this window. Its texts point into this record, which must
  // outlive it.
  [[nodiscard]] config::WindowConfig window_config() const;
};

// The path of an application page from a page's address: a path relative to the application's
// root ("/?mapper=1", "index.html") or an absolute address inside the application origin
// ("wrenlow://localhost/index.html"). Anything else (another scheme or host, a network-path
// reference "//host", blanks or control characters) is refused with the reason.
[[nodiscard]] Result<std::string> application_page(std::string_view address);

// Decodes the named arguments of create_webview_window; errors are the shell's argument texts.
[[nodiscard]] Result<WebviewWindowOptions> decode_webview_window_options(const Json& args, const CallSite& site);

}  // namespace wrenlow::shell
