kelvo_bench(bench_automodel ${CMAKE_CURRENT_SOURCE_DIR}/bench_automodel.cpp DEPS kelvo_core gemmi_headers)
