#pragma once

#include <string>
#include <string_view>

namespace wrenlow::shell {

// The name the OpenGL ES driver gives itself (GL_RENDERER, for example "llvmpipe (LLVM 15.0.6,
// 256 bits)"), asked through EGL on the display the web process draws with: Mesa's surfaceless
// platform where there is one (a render node, or the software rasteriser without one), else the
// default display. Empty when no context can be made. Opens and closes its own EGL display.
std::string display_gl_renderer();

// True when that name is a software rasteriser's (Mesa's llvmpipe, softpipe or lavapipe,
// SwiftShader, or any renderer calling itself software): GL there is drawn by the CPU.
bool is_software_renderer(std::string_view renderer);

// A page script that tells the page that name as globalThis.__wrenlowGlRenderer. WebKitGTK shows
// pages a masked renderer name ("Apple GPU"), so the page cannot learn from WebGL whether its
// shaders would run on a software rasteriser.
std::string gl_renderer_page_script(std::string_view renderer);

}  // namespace wrenlow::shell
