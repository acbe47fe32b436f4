# Runs the embed tool and passes when it fails with exit status 1 and the expected message.
#   cmake -DTOOL=... -DDIST=... -DOUT=... -DMESSAGE=... -P expect_refusal.cmake
execute_process(COMMAND ${TOOL} --dist ${DIST} --out ${OUT}
  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE output)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, got ${status}\n${output}${errors}")
endif()
string(FIND "${errors}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected \"${MESSAGE}\" in:\n${errors}")
endif()
if(EXISTS ${OUT}/embedded_assets_table.cpp)
  message(FATAL_ERROR "a refused folder must not produce an asset table")
endif()
