#pragma once

// The scripts an HTML page loads: what the build needs to put their digests into the policy.

#include <string>
#include <string_view>
#include <vector>

namespace wrenlow::codec {

struct PageScripts {
  std::vector<std::string> sources;         // `src` values of <script> elements, in page order
  std::vector<std::string> inline_scripts;  // bodies of <script> elements without `src`, in page order
};

// Scans the page's markup; comments are skipped. Tag and attribute names match in any case.
PageScripts scan_page_scripts(std::string_view html);

// The file a script source names under the assets folder ("/assets/x.js", "./assets/x.js" or
// "assets/x.js" give "/assets/x.js"); empty for anything else (other folders, other origins).
std::string assets_script_path(std::string_view source);

}  // namespace wrenlow::codec
