# One static library per folder: every .cpp directly in the folder (and in its
# listed sub-folders) belongs to it. A folder with no sources yet is an
# interface library so that dependents can link it all the same.
function(kelvo_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Gives a test, benchmark or fuzzer the checkout's paths (kelvo_paths.h) in
# one generated file of its own. PROGRAMS adds both programs' paths.
function(kelvo_paths target)
  cmake_parse_arguments(ARG "PROGRAMS" "SCRIPT_DIR" "" ${ARGN})
  set(kelvo "")
  set(drovenel "")
  if(ARG_PROGRAMS)
    set(kelvo "$<TARGET_FILE:kelvo>")
    set(drovenel "$<TARGET_FILE:drovenel>")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp")
  file(GENERATE OUTPUT "${out}" CONTENT
"namespace kelvo_paths
{
extern const char *const testDataDir = \"${KELVO_TEST_DATA_DIR}\";
extern const char *const assetDir = \"${KELVO_ASSET_DIR}\";
extern const char *const sourceDir = \"${CMAKE_SOURCE_DIR}\";
extern const char *const scriptDir = \"${ARG_SCRIPT_DIR}\";
extern const char *const kelvoProgram = \"${kelvo}\";
extern const char *const drovenelProgram = \"${drovenel}\";
}
")
  target_sources(${target} PRIVATE "${out}")
  target_compile_options(${target} PRIVATE
    "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/kelvo_paths.h")
endfunction()

# One test program per test folder: every .cpp in it. LABEL is unit, gui or
# slow; gui tests need a display (the test command runs them under Xvfb).
# ONE_BY_ONE keeps a build from compiling its sources together
# (sources with file-wide using-directives).
function(kelvo_test_dir name)
  cmake_parse_arguments(ARG "PROGRAMS;ONE_BY_ONE" "LABEL;SCRIPT_DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Instrumented, each test source compiles the same test-framework and
  # library templates again: sanitized builds compile a few together (and
  # plain ones with KELVO_TEST_UNITY_ALWAYS, as CI builds them).
  if((NOT KELVO_SANITIZER STREQUAL "" OR KELVO_TEST_UNITY_ALWAYS)
     AND KELVO_TEST_UNITY_BATCH GREATER 1 AND NOT ARG_ONE_BY_ONE)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${KELVO_TEST_UNITY_BATCH})
    # Fixtures in anonymous namespaces are fine in a source compiled with
    # others; GCC warns as if they were in a header.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  set(paths "")
  if(ARG_PROGRAMS)
    set(paths PROGRAMS)
  endif()
  kelvo_paths(${name} ${paths} SCRIPT_DIR "${ARG_SCRIPT_DIR}")
  if(ARG_LABEL STREQUAL "gui")
    set_property(GLOBAL APPEND PROPERTY KELVO_GUI_TESTS ${name})
  endif()
  # GUI tests share one X server and its one pointer: side by side, one
  # test's pointer moves would hover another's buttons.
  set(serial FALSE)
  if(ARG_LABEL STREQUAL "gui")
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600 RUN_SERIAL ${serial}
    DISCOVERY_TIMEOUT 60)
endfunction()

# One benchmark program per source file in bench/.
function(kelvo_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  kelvo_paths(${name})
endfunction()
