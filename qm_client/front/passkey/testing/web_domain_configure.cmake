# Configures the tree with bad web domains, each of which must fail with its reason, and
# checks good ones against the same rule.
include(${SOURCE_DIR}/cmake/web_domain.cmake)

foreach(good "example.org" "a.b-c.example9.org" "localhost")
  qm_check_web_domain("${good}" fault)
  if(NOT fault STREQUAL "")
    message(FATAL_ERROR "\"${good}\" was refused: ${fault}")
  endif()
endforeach()

string(REPEAT "a" 64 long_label)
foreach(bad "Bad_Domain" "-a.org" "a-.org" "a..org" ".org" "org." "${long_label}.org" "Example.org")
  qm_check_web_domain("${bad}" fault)
  if(fault STREQUAL "")
    message(FATAL_ERROR "\"${bad}\" was let through")
  endif()
endforeach()

# The whole tree, configured with one of them, stops at the check.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja -DQM_GAME_WEB_DOMAIN=Bad_Domain
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK_DIR})
if(status EQUAL 0)
  message(FATAL_ERROR "configure with QM_GAME_WEB_DOMAIN=Bad_Domain succeeded")
endif()
if(NOT err MATCHES "QM_GAME_WEB_DOMAIN \"Bad_Domain\" has a label")
  message(FATAL_ERROR "configure failed for another reason:\n${err}")
endif()
