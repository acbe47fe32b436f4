# Build-time settings shared by the host, the page and the test tools: config/build-settings.json
# is their one source. Each value can be overridden on the cmake command line.
file(READ ${PROJECT_SOURCE_DIR}/config/build-settings.json _settings)
foreach(_pair
    "serviceBaseAddress;WRENLOW_SERVICE_BASE_ADDRESS"
    "controllerTokenPrefix;WRENLOW_CONTROLLER_TOKEN_PREFIX"
    "developmentServiceOrigin;WRENLOW_DEVELOPMENT_SERVICE_ORIGIN"
    "developmentServerUrl;WRENLOW_DEVELOPMENT_SERVER_URL"
    "updaterPublicKey;WRENLOW_UPDATER_PUBLIC_KEY")
  list(GET _pair 0 _key)
  list(GET _pair 1 _var)
  string(JSON _value GET "${_settings}" ${_key})
  set(${_var} "${_value}" CACHE STRING "build setting ${_key}")
endforeach()

set(WRENLOW_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.h.in ${WRENLOW_GENERATED_DIR}/build_settings.h @ONLY)
