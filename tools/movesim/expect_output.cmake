# Runs PROGRAM with ARGS and compares its standard output with the file EXPECTED byte for byte.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args}
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} exited with ${status}:\n${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  get_filename_component(name ${PROGRAM} NAME)
  set(kept ${CMAKE_CURRENT_BINARY_DIR}/${name}-actual.txt)
  file(WRITE ${kept} "${actual}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} differs from ${EXPECTED}; its output is in ${kept}")
endif()
