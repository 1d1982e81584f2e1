kelvo_bench(bench_engine ${CMAKE_CURRENT_SOURCE_DIR}/bench_engine.cpp DEPS kelvo_core gemmi_headers)
