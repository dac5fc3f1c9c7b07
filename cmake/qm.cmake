# qm_library(NAME [DEPS ...] [TEST_DEPS ...] [EXCLUDE ...])
#
# Builds the static library NAME from every .cpp below the current folder, except
# tests (*_test.cpp), fuzz targets (*_fuzz.cpp), test-only code under testing/
# folders and the files named by EXCLUDE (paths relative to the folder, such as a main.cpp).
# Test-only code becomes NAME_testing, linked by tests and never by the program.
# Every *_test.cpp becomes one GoogleTest executable; its CTest labels come from a line
# "// test-labels: a b" in the file (the folder name when there is none).
function(qm_library name)
  cmake_parse_arguments(QM "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(testing_sources "")
  set(test_sources "")
  foreach(src ${all_sources})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(rel MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(rel MATCHES "_fuzz\\.cpp$")
      # built by the fuzz build only
    elseif(rel IN_LIST QM_EXCLUDE)
      # built by the caller
    elseif(rel MATCHES "(^|/)testing/")
      list(APPEND testing_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${QM_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${QM_DEPS} Threads::Threads)
  endif()

  set(test_link ${name})
  if(testing_sources)
    add_library(${name}_testing STATIC ${testing_sources})
    target_link_libraries(${name}_testing PUBLIC ${name} ${QM_TEST_DEPS})
    list(APPEND test_link ${name}_testing)
  endif()

  foreach(src ${test_sources})
    get_filename_component(test_name ${src} NAME_WE)
    # Named after the test's own folder, so equal file names in two folders do not clash.
    get_filename_component(test_dir ${src} DIRECTORY)
    file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${test_dir})
    string(REPLACE "/" "_" prefix ${rel_dir})
    set(target ${prefix}_${test_name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${test_link} ${QM_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # A test binary carries the whole stack's debug information, 100 MB or more each; tests
    # drop it (the libraries and the program keep theirs, and sanitizer reports still name
    # the functions). QM_TEST_DEBUG_INFO keeps it, for file and line in a debugger or report.
    if(NOT QM_TEST_DEBUG_INFO AND NOT QM_FUZZ)
      target_link_options(${target} PRIVATE -Wl,--strip-debug)
    endif()
    qm_discover_tests(${target} ${src} ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
endfunction()

# Registers the GoogleTest cases of `target` (built from `src`) with CTest. Labels come from
# a "// test-labels: a b" line in the file, else the name of `label_dir`.
function(qm_discover_tests target src label_dir)
  file(STRINGS ${src} label_line REGEX "^// test-labels:" LIMIT_COUNT 1)
  if(label_line)
    string(REGEX REPLACE "^// test-labels:[ ]*" "" labels "${label_line}")
    string(STRIP "${labels}" labels)
    string(REGEX REPLACE " +" ";" labels "${labels}")
  else()
    get_filename_component(labels ${label_dir} NAME)
  endif()
  # "// test-lock: NAME" keeps the file's cases from running beside any other case holding
  # NAME, such as windows read back from the one test display.
  file(STRINGS ${src} lock_line REGEX "^// test-lock:" LIMIT_COUNT 1)
  set(lock_property "")
  if(lock_line)
    string(REGEX REPLACE "^// test-lock:[ ]*" "" locks "${lock_line}")
    string(STRIP "${locks}" locks)
    string(REGEX REPLACE " +" ";" locks "${locks}")
    set(lock_property " RESOURCE_LOCK \"${locks}\"")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    TEST_LIST ${target}_TESTS
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # gtest_discover_tests flattens list-valued PROPERTIES, so labels and environment are set
  # by a script of our own that runs after its discovery.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${props_file}
    "foreach(test_name IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test_name}\" PROPERTIES LABELS \"${labels}\"\n"
    "    ENVIRONMENT \"QM_SOURCE_DIR=${CMAKE_SOURCE_DIR};QM_BINARY_DIR=${CMAKE_BINARY_DIR}\"${lock_property})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
