# Benchmarks: built with the tests, run by hand (they measure, they do not assert).
find_package(benchmark QUIET)
if(benchmark_FOUND)
    add_executable(engine_bench "${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp")
    target_link_libraries(engine_bench PRIVATE ombrathane_core ombra_juce benchmark::benchmark)
    target_include_directories(engine_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
endif()

# The open editor's message-thread load while audio runs; needs a display (xvfb-run).
add_executable(editor_bench "${CMAKE_CURRENT_LIST_DIR}/EditorBench.cpp")
target_link_libraries(editor_bench PRIVATE ombrathane_core ombra_juce)
target_include_directories(editor_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")

# Look-and-feel drawing; every tests/bench/Look*.cpp goes in (one of them holds main).
if(benchmark_FOUND)
    file(GLOB look_bench_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Look*.cpp")
    add_executable(look_bench ${look_bench_sources})
    target_link_libraries(look_bench PRIVATE ombrathane_core ombra_juce benchmark::benchmark)
    target_include_directories(look_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
endif()
