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

# One test program per test folder: every .cpp in it. LABEL is unit, gui or
# slow; gui tests need a display (the test command runs them under Xvfb).
function(kelvo_test_dir name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KELVO_TEST_DATA_DIR="${KELVO_TEST_DATA_DIR}"
    KELVO_ASSET_DIR="${KELVO_ASSET_DIR}"
    KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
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
  target_compile_definitions(${name} PRIVATE
    KELVO_TEST_DATA_DIR="${KELVO_TEST_DATA_DIR}"
    KELVO_ASSET_DIR="${KELVO_ASSET_DIR}")
endfunction()
