kelvo_bench(bench_refinement ${CMAKE_CURRENT_SOURCE_DIR}/bench_refinement.cpp
            DEPS kelvo_refinement gemmi_headers GTest::gtest)
target_sources(bench_refinement PRIVATE ${CMAKE_SOURCE_DIR}/tests/refinement/synthetic_data.cpp)
