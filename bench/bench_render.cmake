if(TARGET kelvo_toolkit)
  kelvo_bench(bench_render ${CMAKE_CURRENT_SOURCE_DIR}/bench_render.cpp DEPS kelvo_toolkit)
endif()
