kelvo_bench(bench_files ${CMAKE_CURRENT_SOURCE_DIR}/bench_files.cpp DEPS kelvo_core gemmi_headers)
