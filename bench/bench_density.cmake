if(TARGET kelvo_display)
  kelvo_bench(bench_density ${CMAKE_CURRENT_SOURCE_DIR}/bench_density.cpp DEPS kelvo_display)
  # 1ubi's calculated map, made as the display's tests make it.
  target_sources(bench_density PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/display_headless/calculated_map.cpp)
  target_include_directories(bench_density PRIVATE ${CMAKE_SOURCE_DIR}/tests/display_headless)
endif()
