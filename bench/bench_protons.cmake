kelvo_bench(bench_protons ${CMAKE_CURRENT_SOURCE_DIR}/bench_protons.cpp DEPS kelvo_protons)
