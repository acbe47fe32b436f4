# Run as a script (cmake -P) by the layers.links test: fails when the archive of one layer needs
# a symbol of the program that neither it nor the layers it links define. The final program
# links every layer, so such a reach past the declared layers would otherwise go unseen.
#   -DLAYER=name -DARCHIVE=path -DDEPENDENCIES=path;path;... -DNM=path
function(wrenlow_symbols out kind)
  set(_all "")
  foreach(_archive ${ARGN})
    execute_process(COMMAND ${NM} ${kind} --format=posix ${_archive}
                    OUTPUT_VARIABLE _text RESULT_VARIABLE _rc ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "nm could not read ${_archive}")
    endif()
    string(REPLACE "\n" ";" _lines "${_text}")
    foreach(_line ${_lines})
      # "NAME TYPE [VALUE SIZE]", names mangled: the program's own are in namespace wrenlow.
      if(_line MATCHES "^([^ ]*7wrenlow[^ ]*) [A-Za-z]")
        list(APPEND _all "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _all)
  set(${out} "${_all}" PARENT_SCOPE)
endfunction()

wrenlow_symbols(_needed --undefined-only ${ARCHIVE})
wrenlow_symbols(_defined --defined-only ${ARCHIVE} ${DEPENDENCIES})
if(_needed AND _defined)
  list(REMOVE_ITEM _needed ${_defined})
endif()
if(_needed)
  list(JOIN _needed "\n  " _list)
  message(FATAL_ERROR "${LAYER} uses what none of its layers defines (c++filt reads the names):\n  ${_list}")
endif()
message(STATUS "${LAYER}: every symbol it uses comes from the layers it links")
