#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace wrenlow {

// Which of the shell's and plug-ins' commands ("plugin:window|set_size") a window may call.
// Resolved when the program is built; nothing changes it at run time. The program's own
// commands are outside it.
struct CapabilitySet {
  struct Grant {
    bool local = true;                          // only pages the program serves itself
    std::vector<std::string> window_patterns;   // matched against the calling window's label
    std::vector<std::string> webview_patterns;  // matched against the calling web view's label
  };
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::set<std::string, std::less<>> denied;
};

}  // namespace wrenlow
