#pragma once

#include <functional>
#include <string_view>

#include <webkit2/webkit2.h>

namespace wrenlow::shell {

// The program name a WebDriver session must ask for ("browserName" in its capabilities).
inline constexpr std::string_view kAutomationBrowserName = "wrenlow-desktop";

// Whether this build can be driven by WebDriver (the CMake option WRENLOW_AUTOMATION).
bool automation_built();

// Lets a WebDriver session attach to `context`. `create_view` answers the session's requests for
// a browsing context: the main view first, then new windows. Both must outlive the context.
// Only called when the program runs with --automation in a build that has automation.
void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()>* create_view);

}  // namespace wrenlow::shell
