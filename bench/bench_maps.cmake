kelvo_bench(bench_maps ${CMAKE_CURRENT_SOURCE_DIR}/bench_maps.cpp DEPS kelvo_maps gemmi_headers)
