kelvo_bench(bench_loops ${CMAKE_CURRENT_SOURCE_DIR}/bench_loops.cpp
            DEPS kelvo_refinement gemmi_headers GTest::gtest)
target_sources(bench_loops PRIVATE ${CMAKE_SOURCE_DIR}/tests/refinement/synthetic_data.cpp)
