# Sets OUT to SOURCES compiled BATCH at a time: each group goes into a
# generated file under the target's build folder that includes its sources
# by paths relative to that file. The compiler cache keys on that text, so it
# hits from any clone (CMake's own unity files name absolute paths). Sources
# named in KELVO_COMPILE_ALONE (file names), and those that define a
# header-only library's implementation, are left to compile alone.
function(kelvo_batch_sources target batch out)
  set(result "")
  set(group "")
  set(index 0)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  foreach(src ${ARGN} FLUSH)
    if(NOT src STREQUAL "FLUSH")
      get_filename_component(file ${src} NAME)
      # A source that asks a header-only library for its implementation
      # would get none once a neighbour has included the header before it.
      file(STRINGS ${src} implementation REGEX "^#define [A-Z_]+_IMPLEMENTATION")
      if(file IN_LIST KELVO_COMPILE_ALONE OR implementation)
        list(APPEND result ${src})
        continue()
      endif()
      list(APPEND group ${src})
    endif()
    list(LENGTH group n)
    if(n GREATER 0 AND (n EQUAL batch OR src STREQUAL "FLUSH"))
      if(n EQUAL 1)
        list(APPEND result ${group})
      else()
        set(text "")
        foreach(member ${group})
          file(RELATIVE_PATH rel ${dir} ${member})
          string(APPEND text "#include \"${rel}\"\n")
        endforeach()
        file(CONFIGURE OUTPUT "${dir}/batch_${index}.cpp" CONTENT "${text}")
        list(APPEND result "${dir}/batch_${index}.cpp")
        math(EXPR index "${index} + 1")
      endif()
      set(group "")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Sanitized builds compile a library's sources a few at a time: instrumented,
# each source pays for the same headers and templates again. Fixtures in
# anonymous namespaces are fine in a source compiled with others; GCC warns
# as if they were in a header.
function(kelvo_library_sources target out)
  set(result ${ARGN})
  if(NOT KELVO_SANITIZER STREQUAL "" AND KELVO_LIBRARY_UNITY_BATCH GREATER 1)
    kelvo_batch_sources(${target} ${KELVO_LIBRARY_UNITY_BATCH} result ${ARGN})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# For a target whose sources are batched.
function(kelvo_batched_warnings target)
  get_target_property(sources ${target} SOURCES)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND sources MATCHES "_batches/batch_")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One static library per folder: every .cpp directly in the folder (and in its
# listed sub-folders) belongs to it. A folder with no sources yet is an
# interface library so that dependents can link it all the same. ONE_BY_ONE
# keeps a sanitized build from compiling its sources together (sources with
# file-wide using-directives).
function(kelvo_library name)
  cmake_parse_arguments(ARG "ONE_BY_ONE" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    set(compiled ${sources})
    if(NOT ARG_ONE_BY_ONE)
      kelvo_library_sources(${name} compiled ${sources})
    endif()
    add_library(${name} STATIC ${compiled})
    kelvo_batched_warnings(${name})
    # The sources themselves, for builds that take a part of them.
    set_property(TARGET ${name} PROPERTY KELVO_SOURCES ${sources})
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
  # Instrumented, each test source compiles the same test-framework and
  # library templates again: sanitized builds compile a few together (and
  # plain ones with KELVO_TEST_UNITY_ALWAYS, as CI builds them).
  if((NOT KELVO_SANITIZER STREQUAL "" OR KELVO_TEST_UNITY_ALWAYS)
     AND KELVO_TEST_UNITY_BATCH GREATER 1 AND NOT ARG_ONE_BY_ONE)
    kelvo_batch_sources(${name} ${KELVO_TEST_UNITY_BATCH} sources ${sources})
  endif()
  add_executable(${name} ${sources})
  kelvo_batched_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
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
