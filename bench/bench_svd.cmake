kelvo_bench(bench_svd ${CMAKE_CURRENT_SOURCE_DIR}/bench_svd.cpp DEPS kelvo_core)
