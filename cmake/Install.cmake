# `cmake --install`: the program, its desktop entry (so the desktop's menu can start it) and the
# application icons in the hicolor theme, named by the application identifier.
include(GNUInstallDirs)

set(WRENLOW_APP_ID com.tessarine.wrenlows)
install(TARGETS wrenlow-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entry names the program by its full path, so a prefix whose bin/ is not on PATH still starts;
# it is written when installing, as `cmake --install --prefix` may change the prefix then.
install(CODE "
  set(WRENLOW_APP_ID ${WRENLOW_APP_ID})
  set(WRENLOW_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wrenlow-desktop\")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wrenlow.desktop.in ${PROJECT_BINARY_DIR}/install/${WRENLOW_APP_ID}.desktop @ONLY)
  file(INSTALL ${PROJECT_BINARY_DIR}/install/${WRENLOW_APP_ID}.desktop
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")

foreach(_icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256" "icon.png;512x512")
  list(GET _icon 0 _file)
  list(GET _icon 1 _size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps
    RENAME ${WRENLOW_APP_ID}.png)
endforeach()
