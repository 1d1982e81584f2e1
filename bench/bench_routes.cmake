kelvo_bench(bench_routes ${CMAKE_CURRENT_SOURCE_DIR}/bench_routes.cpp DEPS kelvo_motion)
