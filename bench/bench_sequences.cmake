kelvo_bench(bench_sequences ${CMAKE_CURRENT_SOURCE_DIR}/bench_sequences.cpp DEPS kelvo_core gemmi_headers)
