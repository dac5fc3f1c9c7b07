# qm_library(NAME [DEPS ...] [TEST_DEPS ...] [EXCLUDE ...] [TEST_GROUPS FOLDER ...]
#            [TEST_ALONE FILE ...])
#
# Builds the static library NAME from every .cpp below the current folder, except
# tests (*_test.cpp), fuzz targets (*_fuzz.cpp), test-only code under testing/
# folders and the files named by EXCLUDE (paths relative to the folder, such as a main.cpp).
# Test-only code becomes NAME_testing, linked by tests and never by the program.
#
# The *_test.cpp files become a few GoogleTest executables: NAME_<folder>_tests for each
# folder named by TEST_GROUPS (relative to the current folder) and NAME_tests for the rest;
# a file named by TEST_ALONE (relative to the current folder) has an executable of its own,
# named after the file, as when its suite shares a name with another file's suite of another
# fixture (GoogleTest refuses two fixtures in one suite of one executable).
# Each test keeps the CTest labels of its own file, from a line "// test-labels: a b" (the
# folder name when there is none), and CTest still runs every test in a process of its own.
set(QM_DISCOVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/discover_tests.cmake)

# The standard headers that most units include, precompiled for the C++ units.
set(QM_STD_HEADERS)
foreach(header algorithm array atomic bit cerrno charconv chrono cmath cstddef cstdint cstdio
    cstdlib cstring deque expected filesystem fstream functional iterator limits map memory
    mutex numbers optional set span sstream string string_view system_error thread tuple
    type_traits unordered_map utility variant vector)
  list(APPEND QM_STD_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:<${header}>>")
endforeach()

# A library's units take the standard headers precompiled. clang (the asan build) refuses a
# header made under other macros than the unit's, so there each library makes its own.
# With the headers precompiled, g++ 12 inlines std::string's copies differently and raises
# its known false bounds warnings inside libstdc++, as in the tests (qm_test_compile_options);
# AddressSanitizer checks those bounds when the tests run.
function(qm_use_pch target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${QM_STD_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM qm_pch)
  endif()
  qm_quiet_false_bounds(${target})
endfunction()

# g++ 12's known false bounds warnings inside libstdc++, which precompiled headers bring out.
function(qm_quiet_false_bounds target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow
      -Wno-stringop-overread)
  endif()
endfunction()

function(qm_library name)
  cmake_parse_arguments(QM "" "" "DEPS;TEST_DEPS;EXCLUDE;TEST_GROUPS;TEST_ALONE" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(testing_sources "")
  set(test_sources "")
  foreach(src ${all_sources})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(rel MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(rel MATCHES "_fuzz\\.cpp$")
      # built with the fuzz targets only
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
    qm_use_pch(${name})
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
    qm_use_pch(${name}_testing)
    target_link_libraries(${name}_testing PUBLIC ${name} ${QM_TEST_DEPS})
    list(APPEND test_link ${name}_testing)
  endif()

  # Each test file to its group; a new file joins its folder's executable by itself.
  set(groups "")
  foreach(src ${test_sources})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(rel IN_LIST QM_TEST_ALONE)
      get_filename_component(test_name ${src} NAME_WE)
      get_filename_component(test_dir ${src} DIRECTORY)
      file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${test_dir})
      string(REPLACE "/" "_" prefix ${rel_dir})
      qm_tests(${prefix}_${test_name} SOURCES ${src} ALONE
        LINK ${test_link} ${QM_TEST_DEPS} LABEL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      continue()
    endif()
    set(group ${name})
    foreach(folder ${QM_TEST_GROUPS})
      if(rel MATCHES "^${folder}/")
        string(REPLACE "/" "_" suffix ${folder})
        set(group ${name}_${suffix})
      endif()
    endforeach()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(group_sources_${group} "")
    endif()
    list(APPEND group_sources_${group} ${src})
  endforeach()
  foreach(group ${groups})
    qm_tests(${group}_tests SOURCES ${group_sources_${group}}
      LINK ${test_link} ${QM_TEST_DEPS} LABEL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
endfunction()

# The compile options of test code, which the shared precompiled header must be built with too.
# The test files are compiled without debug information, since the test link drops it anyway.
# With the header precompiled, g++ 12 inlines std::string's concatenations differently and
# raises its known false bounds warnings on them (inside libstdc++, for strings built in the
# test's checks); AddressSanitizer checks those bounds when the tests run.
function(qm_test_compile_options target)
  if(NOT QM_TEST_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -g0)
  endif()
  qm_quiet_false_bounds(${target})
endfunction()

# qm_tests(TARGET SOURCES file_test.cpp ... [LINK ...] [LABEL_DIR folder] [ALONE])
#
# One GoogleTest executable from many test files, with the test framework precompiled. The
# tests of each file are registered with that file's labels and test lock (LABEL_DIR's name is
# the label of a file without a "// test-labels:" line; the file's own folder by default). A
# file keeps its old per-file target name (qm_client/play/play_test.cpp:
# qm_client_play_play_test) as a target that builds its executable, and `qm_test_file` gives
# one file compile definitions and dependencies of its own. ALONE: TARGET is the file's own
# executable and already has that name.
function(qm_tests target)
  cmake_parse_arguments(QM "ALONE" "LABEL_DIR" "SOURCES;LINK" ${ARGN})
  add_executable(${target} ${QM_SOURCES})
  target_link_libraries(${target} PRIVATE ${QM_LINK} GTest::gtest GTest::gmock qm_test_main)
  # A test binary carries the whole stack's debug information, 100 MB or more each; tests
  # drop it (the libraries and the program keep theirs, and sanitizer reports still name
  # the functions). QM_TEST_DEBUG_INFO keeps it, for file and line in a debugger or report.
  # The test files themselves are compiled without it, since it would be dropped anyway.
  if(NOT QM_TEST_DEBUG_INFO)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
  qm_test_compile_options(${target})
  # The framework's headers take most of a small test file's compile time: every test
  # executable reuses the one precompiled header of the test main.
  target_precompile_headers(${target} REUSE_FROM qm_test_main)
  set(registry "")
  foreach(src ${QM_SOURCES})
    get_filename_component(test_name ${src} NAME_WE)
    get_filename_component(test_dir ${src} DIRECTORY)
    file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${test_dir})
    string(REPLACE "/" "_" prefix ${rel_dir})
    set(file_target ${prefix}_${test_name})
    if(NOT QM_ALONE)
      add_custom_target(${file_target})
      add_dependencies(${file_target} ${target})
    endif()
    set_property(GLOBAL PROPERTY QM_TEST_EXECUTABLE_OF_${file_target} ${target})
    set_property(GLOBAL PROPERTY QM_TEST_SOURCE_OF_${file_target} ${src})
    if(QM_LABEL_DIR)
      set(label_dir ${QM_LABEL_DIR})
    else()
      set(label_dir ${test_dir})
    endif()
    qm_discover_tests(${target} ${src} ${label_dir} registry)
  endforeach()
  qm_register_tests(${target} "${registry}")
endfunction()

# qm_test_file(FILE_TARGET [DEFINITIONS ...] [DEPENDS ...])
#
# Compile definitions for one test file alone (by its per-file target name), and targets its
# executable waits for; nothing when the file is not part of this build.
function(qm_test_file file_target)
  cmake_parse_arguments(QM "" "" "DEFINITIONS;DEPENDS" ${ARGN})
  get_property(target GLOBAL PROPERTY QM_TEST_EXECUTABLE_OF_${file_target})
  get_property(src GLOBAL PROPERTY QM_TEST_SOURCE_OF_${file_target})
  if(NOT target)
    return()
  endif()
  if(QM_DEFINITIONS)
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
      ${QM_DEFINITIONS})
  endif()
  if(QM_DEPENDS)
    add_dependencies(${target} ${QM_DEPENDS})
  endif()
endfunction()

# The CTest properties of the cases that `src` adds to `target`, appended to `registry_var` as
# lines of the executable's registration file. Labels come from a "// test-labels: a b" line
# in the file, else the name of `label_dir`.
function(qm_discover_tests target src label_dir registry_var)
  file(STRINGS ${src} label_line REGEX "^// test-labels:" LIMIT_COUNT 1)
  if(label_line)
    string(REGEX REPLACE "^// test-labels:[ ]*" "" labels "${label_line}")
    string(STRIP "${labels}" labels)
    string(REGEX REPLACE " +" ";" labels "${labels}")
  else()
    get_filename_component(labels ${label_dir} NAME)
  endif()
  # "// test-lock: NAME" keeps the file's cases from running beside any other case holding
  # NAME; "display" gives each case a test display of its own, for windows read back from it.
  file(STRINGS ${src} lock_line REGEX "^// test-lock:" LIMIT_COUNT 1)
  set(lock_property "")
  if(lock_line)
    string(REGEX REPLACE "^// test-lock:[ ]*" "" locks "${lock_line}")
    string(STRIP "${locks}" locks)
    string(REGEX REPLACE " +" ";" locks "${locks}")
    # "display" is a resource of several test displays (tools/run-tests.sh starts them), one
    # per case at a time; any other name is a lock. The slowest cases of the suite are among
    # them, and they start first from their timings (tools/test-costs/): a COST property here
    # would stand in place of those, and tie every such case.
    if("display" IN_LIST locks)
      list(REMOVE_ITEM locks display)
      string(APPEND lock_property " RESOURCE_GROUPS displays:1")
    endif()
    if(locks)
      string(APPEND lock_property " RESOURCE_LOCK [==[${locks}]==]")
    endif()
  endif()
  foreach(label ${labels})
    set_property(GLOBAL APPEND PROPERTY QM_AREA_${label} ${target})
    set_property(GLOBAL APPEND PROPERTY QM_AREAS ${label})
  endforeach()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  set(registry "${${registry_var}}")
  string(APPEND registry "list(APPEND qm_files [==[${rel}]==])\n"
    "set([==[qm_properties_${rel}]==] [==[LABELS [=[${labels}]=] "
    "ENVIRONMENT [=[QM_SOURCE_DIR=${CMAKE_SOURCE_DIR};QM_BINARY_DIR=${CMAKE_BINARY_DIR}]=]"
    "${lock_property}]==])\n")
  set(${registry_var} "${registry}" PARENT_SCOPE)
endfunction()

# Registers every case of the test executable `target` with CTest, each with its own file's
# properties (`registry`, from qm_discover_tests). The executable lists its cases, with the file
# each is written in, once as it is linked (cmake/discover_tests.cmake); CTest includes that
# list, and lists again first when the executable or the registry is newer than it.
function(qm_register_tests target registry)
  set(prefix ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # The registry names the executable by a generator expression.
  string(CONCAT content
    "set(qm_executable [==[$<TARGET_FILE:${target}>]==])\n"
    "set(qm_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(qm_list [==[${prefix}_list.cmake]==])\n"
    "set(qm_files)\n${registry}")
  file(GENERATE OUTPUT ${prefix}_registry.cmake CONTENT "${content}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D QM_REGISTRY=${prefix}_registry.cmake -D QM_LIST_NOW=1
      -P ${QM_DISCOVER_SCRIPT}
    VERBATIM)
  file(WRITE ${prefix}_include.cmake
    "set(QM_REGISTRY [==[${prefix}_registry.cmake]==])\n"
    "include([==[${QM_DISCOVER_SCRIPT}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${prefix}_include.cmake)
endfunction()

# area_LABEL: builds every test executable that holds a test labelled LABEL, so that
# `cmake --build --preset default --target area_wire && ctest --test-dir build/default -L wire`
# builds what the wire tests need and nothing else. Called once, after every test is known.
function(qm_test_areas)
  get_property(areas GLOBAL PROPERTY QM_AREAS)
  list(REMOVE_DUPLICATES areas)
  foreach(area ${areas})
    get_property(targets GLOBAL PROPERTY QM_AREA_${area})
    list(REMOVE_DUPLICATES targets)
    if(NOT TARGET area_${area})
      add_custom_target(area_${area})
    endif()
    add_dependencies(area_${area} ${targets})
  endforeach()
endfunction()
