if(TARGET kelvo_scenes)
  kelvo_bench(bench_file_list ${CMAKE_CURRENT_SOURCE_DIR}/bench_file_list.cpp DEPS kelvo_scenes)
endif()
