# The default window icon: the first image of icons/icon.ico, decoded at build time into a
# generated header of RGBA pixels that config/app_config.cpp compiles in.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)

add_executable(wrenlow-window-icon ${PROJECT_SOURCE_DIR}/tools/window-icon/main.cpp)
target_link_libraries(wrenlow-window-icon PRIVATE PkgConfig::LIBPNG)

set(WRENLOW_WINDOW_ICON_HEADER ${WRENLOW_GENERATED_DIR}/default_window_icon.h)
add_custom_command(
  OUTPUT ${WRENLOW_WINDOW_ICON_HEADER}
  COMMAND wrenlow-window-icon ${PROJECT_SOURCE_DIR}/icons/icon.ico ${WRENLOW_WINDOW_ICON_HEADER}
  DEPENDS wrenlow-window-icon ${PROJECT_SOURCE_DIR}/icons/icon.ico
  COMMENT "Decoding the default window icon from icons/icon.ico"
  VERBATIM)
target_sources(wrenlow_core PRIVATE ${WRENLOW_WINDOW_ICON_HEADER})
