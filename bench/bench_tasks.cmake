kelvo_bench(bench_tasks ${CMAKE_CURRENT_SOURCE_DIR}/bench_tasks.cpp DEPS kelvo_core)
