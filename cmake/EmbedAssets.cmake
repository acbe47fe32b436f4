# The front end compiled into the executable.
#
#   web/ sources --(npm run build)--> dist/ --(wrenlow-embed-assets)--> Brotli streams
#       + embedded_assets.s (.incbin) + embedded_assets_table.cpp --> static library wrenlow_assets
#
# npm runs only when the page's sources change; the embed tool keeps its streams by content, so a
# file of dist/ that did not change is never compressed again.

option(WRENLOW_BUILD_WEB "Build the page with npm (web/) as part of the build" ON)
# Builds that differ in their page (scripts/run.sh's, a test build) each give their own folder, so
# one never embeds the other's page.
set(WRENLOW_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH
  "The front-end folder that is embedded (where the page's build writes)")
set(WRENLOW_BROTLI_QUALITY 7 CACHE STRING "Brotli quality (0-11) of the embedded streams")
# Test builds and scripts/run.sh point the page at the local stand-in service (the build's
# developmentServiceOrigin); other builds use https://{serviceBaseAddress}. WRENLOW_SERVICE_URL
# names any other address; the page's security policy lets it reach HTTPS origins and the local
# service only, so nothing else is accepted.
option(WRENLOW_PAGE_USES_STAND_IN "Build the page against the local stand-in web service" OFF)
set(WRENLOW_SERVICE_URL "" CACHE STRING
  "The web service the page is built against (an https:// origin); empty: by WRENLOW_PAGE_USES_STAND_IN")
if(NOT WRENLOW_SERVICE_URL STREQUAL "")
  string(REGEX REPLACE "/$" "" WRENLOW_PAGE_SERVICE_URL "${WRENLOW_SERVICE_URL}")
  if(NOT WRENLOW_PAGE_SERVICE_URL MATCHES "^https://[^/?#@ ]+$"
     AND NOT WRENLOW_PAGE_SERVICE_URL STREQUAL WRENLOW_DEVELOPMENT_SERVICE_ORIGIN)
    message(FATAL_ERROR "WRENLOW_SERVICE_URL=${WRENLOW_SERVICE_URL}: the page can reach an https:// origin "
      "(no path) or the local service ${WRENLOW_DEVELOPMENT_SERVICE_ORIGIN} only")
  endif()
elseif(WRENLOW_PAGE_USES_STAND_IN)
  set(WRENLOW_PAGE_SERVICE_URL ${WRENLOW_DEVELOPMENT_SERVICE_ORIGIN})
else()
  set(WRENLOW_PAGE_SERVICE_URL https://${WRENLOW_SERVICE_BASE_ADDRESS})
endif()
# The folder of the two vision models. A -D on this configure wins; else the environment's
# WRENLOW_VISION_MODELS when it changed since the last configure (so following the error below
# works in a build folder that remembers another folder); else what the cache holds; else
# ../shared/vision-models beside the checkout.
get_filename_component(_models_default ${PROJECT_SOURCE_DIR}/../shared/vision-models ABSOLUTE)
set(_models_env "$ENV{WRENLOW_VISION_MODELS}")
if(DEFINED WRENLOW_VISION_MODELS AND NOT WRENLOW_VISION_MODELS STREQUAL "${_WRENLOW_VISION_MODELS_USED}")
  # Given with -D (or this is the first configure of a cache made elsewhere): keep it.
elseif(NOT _models_env STREQUAL "" AND NOT _models_env STREQUAL "${_WRENLOW_VISION_MODELS_FROM_ENV}")
  set(WRENLOW_VISION_MODELS ${_models_env} CACHE PATH "Folder that holds the two vision models" FORCE)
elseif(NOT DEFINED WRENLOW_VISION_MODELS)
  set(WRENLOW_VISION_MODELS ${_models_default} CACHE PATH "Folder that holds the two vision models")
endif()
get_filename_component(WRENLOW_VISION_MODELS "${WRENLOW_VISION_MODELS}" ABSOLUTE)
set(WRENLOW_VISION_MODELS ${WRENLOW_VISION_MODELS} CACHE PATH "Folder that holds the two vision models" FORCE)
set(_WRENLOW_VISION_MODELS_USED ${WRENLOW_VISION_MODELS} CACHE INTERNAL "The models folder of the last configure")
set(_WRENLOW_VISION_MODELS_FROM_ENV "${_models_env}" CACHE INTERNAL "WRENLOW_VISION_MODELS of the last configure's environment")

# Brotli, SHA-256 and page-script scanning, shared by the embed tool, the asset server and the tests.
add_library(wrenlow_codec STATIC
  ${PROJECT_SOURCE_DIR}/src/codec/brotli_codec.cpp
  ${PROJECT_SOURCE_DIR}/src/codec/digest.cpp
  ${PROJECT_SOURCE_DIR}/src/codec/page_scripts.cpp)
target_include_directories(wrenlow_codec PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(wrenlow_codec PUBLIC PkgConfig::BROTLI PkgConfig::SODIUM)

add_executable(wrenlow-embed-assets ${PROJECT_SOURCE_DIR}/tools/embed-assets/main.cpp)
target_link_libraries(wrenlow-embed-assets PRIVATE wrenlow_codec Threads::Threads)

set(_embed_dir ${PROJECT_BINARY_DIR}/embedded-assets)
if(WRENLOW_BUILD_WEB)
  find_program(WRENLOW_NPM npm REQUIRED)
  set(_web ${PROJECT_SOURCE_DIR}/web)
  file(GLOB_RECURSE _web_inputs CONFIGURE_DEPENDS
    ${_web}/shell/* ${_web}/controller/* ${_web}/tracking/* ${_web}/calibration/* ${_web}/service/*
    ${_web}/controls/* ${_web}/mapper/* ${_web}/public/*)
  # The vision folder is an output of the build itself; its inputs are listed below.
  list(FILTER _web_inputs EXCLUDE REGEX "/web/public/wrenlow-vision/")
  list(FILTER _web_inputs EXCLUDE REGEX "\\.(test|bench)\\.tsx?$")
  file(GLOB _web_config CONFIGURE_DEPENDS ${_web}/index.html ${_web}/vite.config.* ${_web}/tsconfig.json
    ${_web}/env.d.ts ${_web}/package.json ${_web}/package-lock.json ${_web}/scripts/prepare-vision-assets.mjs
    ${_web}/node_modules/@mediapipe/tasks-vision/package.json ${WRENLOW_VISION_MODELS}/*.task)
  # Told now rather than minutes into the build, with every file that is missing.
  set(_models_missing "")
  foreach(_model face_landmarker.task hand_landmarker.task)
    if(NOT EXISTS ${WRENLOW_VISION_MODELS}/${_model} OR IS_DIRECTORY ${WRENLOW_VISION_MODELS}/${_model})
      string(APPEND _models_missing "\n    ${WRENLOW_VISION_MODELS}/${_model}")
    endif()
  endforeach()
  if(NOT _models_missing STREQUAL "")
    message(FATAL_ERROR "The vision models are missing:${_models_missing}\n"
      "Put face_landmarker.task and hand_landmarker.task (MediaPipe's official files: "
      "https://storage.googleapis.com/mediapipe-models/face_landmarker/face_landmarker/float16/1/face_landmarker.task and "
      "https://storage.googleapis.com/mediapipe-models/hand_landmarker/hand_landmarker/float16/1/hand_landmarker.task) "
      "into one folder and name it with WRENLOW_VISION_MODELS=FOLDER in the environment or -DWRENLOW_VISION_MODELS=FOLDER "
      "(the default is ../shared/vision-models beside the checkout).")
  endif()
  # A changed address or folder rebuilds the page: the file changes only when one of them does.
  set(_web_service_url_file ${PROJECT_BINARY_DIR}/page-service-url.txt)
  file(CONFIGURE OUTPUT ${_web_service_url_file} CONTENT "${WRENLOW_PAGE_SERVICE_URL}\n${WRENLOW_DIST_DIR}\n${WRENLOW_VISION_MODELS}\n")
  set(_web_stamp ${PROJECT_BINARY_DIR}/web-build.stamp)
  add_custom_command(
    OUTPUT ${_web_stamp}
    COMMAND ${CMAKE_COMMAND} -E env WRENLOW_VISION_MODELS=${WRENLOW_VISION_MODELS}
            VITE_SERVICE_BASE_URL=${WRENLOW_PAGE_SERVICE_URL} ${WRENLOW_NPM} run --silent build -- --outDir ${WRENLOW_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${_web_stamp}
    WORKING_DIRECTORY ${_web}
    DEPENDS ${_web_inputs} ${_web_config} ${_web_service_url_file}
    COMMENT "Building the page (npm run build)"
    USES_TERMINAL
    VERBATIM)
  set(_dist_inputs ${_web_stamp})
else()
  file(GLOB_RECURSE _dist_inputs CONFIGURE_DEPENDS ${WRENLOW_DIST_DIR}/*)
endif()

set(_embed_outputs ${_embed_dir}/embedded_assets.s ${_embed_dir}/embedded_assets_table.cpp)
add_custom_command(
  OUTPUT ${_embed_outputs}
  COMMAND wrenlow-embed-assets --dist ${WRENLOW_DIST_DIR} --out ${_embed_dir} --quality ${WRENLOW_BROTLI_QUALITY}
  DEPENDS wrenlow-embed-assets ${_dist_inputs}
  COMMENT "Compressing the front end into the asset table"
  VERBATIM)

add_library(wrenlow_assets STATIC ${_embed_outputs})
target_link_libraries(wrenlow_assets PRIVATE wrenlow_shell)
