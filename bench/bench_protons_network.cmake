kelvo_bench(bench_protons_network ${CMAKE_CURRENT_SOURCE_DIR}/bench_protons_network.cpp DEPS kelvo_protons)
