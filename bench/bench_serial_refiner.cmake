if(TARGET kelvo_scenes)
  kelvo_bench(bench_serial_refiner ${CMAKE_CURRENT_SOURCE_DIR}/bench_serial_refiner.cpp DEPS kelvo_scenes)
endif()
