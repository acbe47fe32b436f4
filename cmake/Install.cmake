# `cmake --install`: the program, its desktop entry (so the desktop's menu can start it) and the
# application icons in the hicolor theme, named by the application identifier; for a build against
# the local account service, the service and the launcher that starts it beside the program.
include(GNUInstallDirs)

set(WRENLOW_APP_ID com.tessarine.wrenlows)
if(WRENLOW_PAGE_SERVICE_URL STREQUAL WRENLOW_DEVELOPMENT_SERVICE_ORIGIN)
  # A build against the local account service installs the service too (its sources bundled into
  # one file node runs, with the build's settings beside it) and, as bin/wrenlow-desktop, a launcher
  # that starts it beside the program, which lives in libexec.
  find_program(WRENLOW_NPX npx REQUIRED)
  set(_service_bundle ${PROJECT_BINARY_DIR}/local-service/service.mjs)
  file(GLOB _service_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/dev-service/*.ts
    ${PROJECT_SOURCE_DIR}/web/controls/*.ts ${PROJECT_SOURCE_DIR}/web/service/*.ts ${PROJECT_SOURCE_DIR}/web/tracking/*.ts)
  list(FILTER _service_inputs EXCLUDE REGEX "\\.(test|bench)\\.tsx?$")
  add_custom_command(
    OUTPUT ${_service_bundle}
    COMMAND ${WRENLOW_NPX} --no-install rolldown dev-service/installedEntry.ts --platform node --format esm
            --file ${_service_bundle}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web
    DEPENDS ${_service_inputs}
    COMMENT "Bundling the local account service for installing"
    VERBATIM)
  add_custom_target(wrenlow_local_service ALL DEPENDS ${_service_bundle})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wrenlow-launcher.sh.in ${PROJECT_BINARY_DIR}/install/wrenlow-launcher.sh @ONLY)

  install(TARGETS wrenlow-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/wrenlow)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/install/wrenlow-launcher.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME wrenlow-desktop)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/with-local-service.sh ${PROJECT_SOURCE_DIR}/scripts/local_service_holder.py
    DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenlow)
  # The service's pages read their style sheet beside the module at start.
  install(FILES ${_service_bundle} ${PROJECT_SOURCE_DIR}/web/dev-service/service.css
    DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenlow/web/dev-service)
  install(FILES ${PROJECT_SOURCE_DIR}/config/build-settings.json DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenlow/config)
else()
  install(TARGETS wrenlow-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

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
