# The host's end of the page bridge (src/gtk/host_bridge.js) is compiled in as a string
# constant, kHostBridgeScript in the generated header host_bridge_js.h.
set(_bridge_source ${PROJECT_SOURCE_DIR}/src/gtk/host_bridge.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_bridge_source})
file(READ ${_bridge_source} WRENLOW_HOST_BRIDGE_JS)
string(FIND "${WRENLOW_HOST_BRIDGE_JS}" ")__bridge__\"" _bridge_clash)
if(NOT _bridge_clash EQUAL -1)
  message(FATAL_ERROR "host_bridge.js must not contain the raw-string delimiter )__bridge__\"")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/host_bridge_js.h.in ${WRENLOW_GENERATED_DIR}/host_bridge_js.h @ONLY)
