#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gtk/gl_renderer.h"

namespace wrenlow::shell {
namespace {

constexpr std::string_view kPrefix = "globalThis.__wrenlowGlRenderer = ";

// The string literal the script assigns, read back as the page's script engine would read it
// (a JSON string is a JavaScript string literal).
std::string assigned(const std::string& script) {
  EXPECT_EQ(script.substr(0, kPrefix.size()), kPrefix);
  EXPECT_EQ(script.back(), ';');
  return nlohmann::json::parse(script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1)).get<std::string>();
}

TEST(GlRendererPageScript, assignsTheNameAsOneStringWhateverItHolds) {
  for (const std::string name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "", "quote \" and backslash \\",
                                 "\"; globalThis.hacked = 1; \"", "line\nbreak </script>", "Ünïcode GPU"}) {
    EXPECT_EQ(assigned(gl_renderer_page_script(name)), name) << name;
  }
}

TEST(GlRendererPageScript, aNameThatIsNotUtf8StillMakesAScript) {
  EXPECT_EQ(assigned(gl_renderer_page_script("bad \xff byte")), "bad \xEF\xBF\xBD byte");
}

TEST(GlRenderer, toldSoftwareRasterisersFromGpus) {
  const struct {
    std::string_view name;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa LAVAPIPE", true},
      {"Google SwiftShader", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1660/PCIe/SSE2", false},
      {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
      {"", false},  // no context could be made: WebKit's own choice stands
  };
  for (const auto& [name, software] : cases) EXPECT_EQ(is_software_renderer(name), software) << name;
}

}  // namespace
}  // namespace wrenlow::shell
