kelvo_bench(bench_warp ${CMAKE_CURRENT_SOURCE_DIR}/bench_warp.cpp DEPS kelvo_motion)
