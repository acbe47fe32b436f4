/*
 * Turns the page's create_webview_window arguments into WebviewWindowOptions, and those into the
 * shell's window configuration. decode_webview_window_options first takes the required label. It
 * then takes each optional argument through take_into, so an absent or null argument keeps the
 * struct's default. The url goes through application_page, which keeps windows on pages of the
 * application origin. window_config copies the result and centres the window when no position was
 * given.
 */
#include "shell/webview_window_options.h"

#include "shell/app_origin.h"
#include "shell/window_args.h"

namespace wrenlow::shell {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The address is reduced to a path here, so options.page holds what application_page returns.
Result<std::string> decode_page(const Json& value) {
  if (!value.is_string()) return fail("expected the address of an application page (text)");
  return application_page(value.get_ref<const std::string&>());
}

Result<std::string> decode_title(const Json& value) {
  if (!value.is_string()) return fail("expected a title (text)");
  return value.get<std::string>();
}

Result<bool> decode_flag(const Json& value) {
  if (!value.is_boolean()) return fail("expected true or false");
  return value.get<bool>();
}

const Arg<std::string> kUrl = decoded_arg<std::string>("url", &decode_page);
const Arg<std::string> kTitle = decoded_arg<std::string>("title", &decode_title);
const Arg<int> kX = decoded_arg<int>("x", &decode_pixel_position);
const Arg<int> kY = decoded_arg<int>("y", &decode_pixel_position);
const Arg<int> kWidth = decoded_arg<int>("width", &decode_pixel_length);
const Arg<int> kHeight = decoded_arg<int>("height", &decode_pixel_length);

// Pairs each boolean argument with the member it sets, so one loop handles every flag alike.
struct FlagArg {
  Arg<bool> arg;
  bool WebviewWindowOptions::*field;
};
const FlagArg kFlags[] = {
    {decoded_arg<bool>("decorations", &decode_flag), &WebviewWindowOptions::decorations},
    {decoded_arg<bool>("transparent", &decode_flag), &WebviewWindowOptions::transparent},
    {decoded_arg<bool>("alwaysOnTop", &decode_flag), &WebviewWindowOptions::always_on_top},
    {decoded_arg<bool>("resizable", &decode_flag), &WebviewWindowOptions::resizable},
    {decoded_arg<bool>("skipTaskbar", &decode_flag), &WebviewWindowOptions::skip_taskbar},
    {decoded_arg<bool>("focus", &decode_flag), &WebviewWindowOptions::focus},
};

// Takes an optional argument into `field`, which keeps its default when the page leaves it out.
template <class T, class Field>
Status take_into(Field& field, const Arg<T>& arg, const Json& args, const CallSite& site) {
  // A decoding error passes out unchanged, and field is then not written.
  auto value = take_optional_arg(arg, args, site);
  if (!value) return fail(value.error());
  // A field may itself be optional; the value taken is then wrapped again, as meant.
  if (*value) field = std::move(**value);  // NOLINT(bugprone-optional-value-conversion)
  return {};
}

}  // namespace

config::WindowConfig WebviewWindowOptions::window_config() const {
  config::WindowConfig config;
  config.label = label;
  config.url = page;
  config.title = title;
  config.width = width;
  config.height = height;
  // A position is used only when both coordinates are there; decoding already refuses one without
  // the other.
  if (x && y) {
    config.x = *x;
    config.y = *y;
  } else {
    config.center = true;
  }
  config.decorations = decorations;
  config.transparent = transparent;
  config.always_on_top = always_on_top;
  config.resizable = resizable;
  config.skip_taskbar = skip_taskbar;
  config.focus = focus;
  return config;
}

Result<std::string> application_page(std::string_view address) {
  if (address.empty()) return fail("the page address is empty");
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // Spaces, other control bytes and DEL are refused; bytes from 0x80 up pass, so UTF-8 text is
    // kept.
    if (byte <= 0x20 || byte == 0x7f)
      return fail("the page address " + quoted(address) + " holds blanks or control characters");
  }
  // A ':' before the first '/', '?' or '#' makes the text an absolute address with a scheme.
  const auto first = address.find_first_of(":/?#");
  // Examples: "index.html" becomes "/index.html", "?x=1" becomes "/?x=1", "a/b:c" is relative
  // because '/' comes first, and "mailto:x" goes to is_app_url as an absolute address.
  if (first != std::string_view::npos && address[first] == ':') {
    if (!is_app_url(address))
      return fail(quoted(address) + " is not a page of the application; its windows show only pages under " +
                  std::string(kAppOrigin) + "/");
    // An accepted address drops its first kAppOrigin.size() characters and gets a leading "/" when
    // the rest lacks one.
    address.remove_prefix(kAppOrigin.size());
    return address.starts_with('/') ? std::string(address) : "/" + std::string(address);
  }
  // Without a scheme, "//host/x" is a network-path reference naming another host, so it is refused
  // before the slash rule below.
  if (address.starts_with("//"))
    return fail(quoted(address) + " names another host; give a path of the application, such as \"/?mapper=1\"");
  return address.starts_with('/') ? std::string(address) : "/" + std::string(address);
}

Result<WebviewWindowOptions> decode_webview_window_options(const Json& args, const CallSite& site) {
  WebviewWindowOptions options;
  auto label = take_arg(kLabelArg, args, site);
  if (!label) return fail(label.error());
  options.label = std::move(*label);
  // The title starts as the label and is replaced only when the page gives one.
  options.title = options.label;

  if (auto taken = take_into(options.page, kUrl, args, site); !taken) return fail(taken.error());
  if (auto taken = take_into(options.title, kTitle, args, site); !taken) return fail(taken.error());
  if (auto taken = take_into(options.x, kX, args, site); !taken) return fail(taken.error());
  if (auto taken = take_into(options.y, kY, args, site); !taken) return fail(taken.error());
  // Example: x given alone fails with the error naming "y"; y given alone fails with it naming
  // "x".
  if (options.x.has_value() != options.y.has_value())
    return fail(argument_error(site.command, options.x ? "y" : "x", "x and y are given together or not at all"));
  if (auto taken = take_into(options.width, kWidth, args, site); !taken) return fail(taken.error());
  if (auto taken = take_into(options.height, kHeight, args, site); !taken) return fail(taken.error());
  for (const FlagArg& flag : kFlags) {
    if (auto taken = take_into(options.*flag.field, flag.arg, args, site); !taken) return fail(taken.error());
  }
  return options;
}

}  // namespace wrenlow::shell
