if(TARGET kelvo_scenes)
  kelvo_bench(bench_kspace ${CMAKE_CURRENT_SOURCE_DIR}/bench_kspace.cpp DEPS kelvo_scenes)
endif()
