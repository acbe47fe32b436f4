# Layers that must not see the desktop toolkit. GTK, WebKit, GLib and libayatana headers lie
# outside the compiler's default search path, so a layer that does not link them cannot include
# them. X11's headers lie in the default path (/usr/include/X11), so a toolkit-free layer searches
# first a folder of stand-ins, one per installed X11 header, each of which stops the compile.

find_path(WRENLOW_X11_INCLUDE_ROOT X11/Xlib.h REQUIRED)
set(WRENLOW_TOOLKIT_STANDINS ${PROJECT_BINARY_DIR}/toolkit-free-standins)
file(GLOB_RECURSE _x11_headers RELATIVE ${WRENLOW_X11_INCLUDE_ROOT} ${WRENLOW_X11_INCLUDE_ROOT}/X11/*.h)
foreach(_header ${_x11_headers})
  set(_standin ${WRENLOW_TOOLKIT_STANDINS}/${_header})
  if(NOT EXISTS ${_standin})
    file(WRITE ${_standin} "#error \"<${_header}> in a toolkit-free layer: X11 belongs in src/platform/linux\"\n")
  endif()
endforeach()

function(wrenlow_toolkit_free target)
  target_include_directories(${target} BEFORE PRIVATE ${WRENLOW_TOOLKIT_STANDINS})
  # A public toolkit dependency would hand its include paths to this layer's sources.
  get_target_property(_links ${target} LINK_LIBRARIES)
  foreach(_link ${_links})
    if(_link MATCHES "^PkgConfig::(GTK|WEBKIT|APPINDICATOR|GIO|X11|SECRET)$" OR _link MATCHES "^wrenlow_(gtk|glib|platform_linux)$")
      message(FATAL_ERROR "${target} is toolkit-free but links ${_link}")
    endif()
  endforeach()
endfunction()
