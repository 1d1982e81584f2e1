kelvo_bench(bench_refine ${CMAKE_CURRENT_SOURCE_DIR}/bench_refine.cpp DEPS kelvo_core)
