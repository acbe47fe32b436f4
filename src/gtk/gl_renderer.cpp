/*
 * Asks the OpenGL ES driver for its name through EGL, tells whether that name is a software
 * rasteriser's, and builds a page script that hands it to the page. display_gl_renderer opens a
 * display, has renderer_of make a throw-away context on it, and terminates the display again.
 */
#include "gtk/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <nlohmann/json.hpp>

namespace wrenlow::shell {

namespace {

EGLDisplay open_display() {
  // The surfaceless platform needs no window system, so the question works without an X or Wayland
  // display.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) return display;
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// GL_RENDERER of a throw-away OpenGL ES 2 context on `display` (initialised).
std::string renderer_of(EGLDisplay display) {
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return {};
  const std::array<EGLint, 5> wanted{EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (eglChooseConfig(display, wanted.data(), &config, 1, &found) != EGL_TRUE || found < 1) return {};
  const std::array<EGLint, 3> version{EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version.data());
  if (context == EGL_NO_CONTEXT) return {};
  // A context can only be made current with a surface here, so a 1x1 pbuffer is made just to query
  // GL_RENDERER.
  const std::array<EGLint, 5> size{EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, size.data());
  std::string renderer;
  if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
    // The context is unbound before it and the surface are destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  return renderer;
}

}  // namespace

std::string display_gl_renderer() {
  EGLDisplay display = open_display();
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return {};
  std::string renderer = renderer_of(display);
  eglTerminate(display);
  // Frees EGL's per-thread state, which eglTerminate leaves behind.
  eglReleaseThread();
  return renderer;
}

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  // Matching is on a lowercase copy, so "LLVMPIPE" and "llvmpipe (LLVM 15.0.6, 256 bits)" both
  // match "llvmpipe".
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::ranges::any_of(
      std::array<std::string_view, 5>{"llvmpipe", "softpipe", "lavapipe", "swiftshader", "software"},
      [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

std::string gl_renderer_page_script(std::string_view renderer) {
  // JSON encoding quotes and escapes the name into a JavaScript string literal; the replace
  // handler turns invalid UTF-8 into U+FFFD instead of throwing.
  return "globalThis.__wrenlowGlRenderer = " +
         nlohmann::json(std::string(renderer)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ";";
}

}  // namespace wrenlow::shell
