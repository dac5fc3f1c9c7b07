# Registers a test executable's cases with CTest. QM_REGISTRY names the executable's registry file (its
# path, working folder, list file, and each test file's CTest properties; cmake/qm.cmake
# writes it).
#
# Run by the build once the executable is linked (QM_LIST_NOW), it asks the executable for
# its cases, with the file each is written in, and writes the list file of add_test calls.
# Included by CTest, it lists again only when the executable or the registry is newer than that
# list, then includes it; an executable not built yet stands as one failing case.
include(${QM_REGISTRY})

function(qm_write_list)
  # A listing checks no leaks: the sanitized build's leak check reads the run's whole life.
  set(asan_options "$ENV{ASAN_OPTIONS}")
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
  # An executable built before it could list by file lists its cases GoogleTest's way
  # instead of running them all, and the lines below refuse that listing.
  execute_process(COMMAND ${qm_executable} --qm-list-by-file ${qm_files} --gtest_list_tests
    WORKING_DIRECTORY ${qm_working_dir}
    TIMEOUT 120
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  set(ENV{ASAN_OPTIONS} "${asan_options}")
  if(NOT result EQUAL 0)
    set(qm_error "listing the cases of ${qm_executable} failed (${result}):\n${errors}${output}" PARENT_SCOPE)
    return()
  endif()
  # Brackets and semicolons in a case's name would end or split a CMake list entry.
  string(REPLACE "[" "__qm_osb" output "${output}")
  string(REPLACE "]" "__qm_csb" output "${output}")
  string(REPLACE ";" "__qm_semi" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(script "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 4)
      set(qm_error "${qm_executable} listed a case as \"${line}\"; is it older than its test main?" PARENT_SCOPE)
      return()
    endif()
    list(GET fields 0 file)
    list(GET fields 1 name)
    list(GET fields 2 filter)
    list(GET fields 3 disabled)
    foreach(var name filter)
      string(REPLACE "__qm_osb" "[" ${var} "${${var}}")
      string(REPLACE "__qm_csb" "]" ${var} "${${var}}")
      string(REPLACE "__qm_semi" ";" ${var} "${${var}}")
    endforeach()
    string(APPEND script
      "add_test([==[${name}]==] [==[${qm_executable}]==] [==[--gtest_filter=${filter}]==] "
      "--gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${qm_working_dir}]==] "
      "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${qm_properties_${file}})\n")
    if(disabled)
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE ${qm_list}.part "${script}")
  file(RENAME ${qm_list}.part ${qm_list})
endfunction()

set(qm_error "")
if(QM_LIST_NOW)
  qm_write_list()
  if(qm_error)
    message(FATAL_ERROR "${qm_error}")
  endif()
  return()
endif()
if(NOT EXISTS ${qm_executable})
  get_filename_component(name ${qm_executable} NAME)
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
  return()
endif()
if(${qm_executable} IS_NEWER_THAN ${qm_list} OR ${QM_REGISTRY} IS_NEWER_THAN ${qm_list})
  qm_write_list()
endif()
# One that cannot be listed stands as one failing case, and the others still run.
if(qm_error)
  message(WARNING "${qm_error}")
  get_filename_component(name ${qm_executable} NAME)
  add_test(${name}_NOT_LISTED ${name}_NOT_LISTED)
  return()
endif()
include(${qm_list})
