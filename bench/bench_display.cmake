if(TARGET kelvo_display)
  kelvo_bench(bench_display ${CMAKE_CURRENT_SOURCE_DIR}/bench_display.cpp DEPS kelvo_display)
endif()
