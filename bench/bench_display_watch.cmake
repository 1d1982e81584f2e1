if(TARGET kelvo_display)
  kelvo_bench(bench_display_watch ${CMAKE_CURRENT_SOURCE_DIR}/bench_display_watch.cpp DEPS kelvo_display)
endif()
