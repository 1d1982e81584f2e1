kelvo_bench(bench_protons_setup ${CMAKE_CURRENT_SOURCE_DIR}/bench_protons_setup.cpp DEPS kelvo_protons gemmi_headers)
