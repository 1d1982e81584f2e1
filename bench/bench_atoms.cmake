kelvo_bench(bench_atoms ${CMAKE_CURRENT_SOURCE_DIR}/bench_atoms.cpp DEPS kelvo_core gemmi_headers)
