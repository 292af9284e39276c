# Front panel painting and the editor's message-thread cost (run by hand; the last one needs a
# display: xvfb-run -a build/release/tests/panel_bench).
find_package(benchmark QUIET)
if(benchmark_FOUND)
    find_package(X11 REQUIRED)
    add_executable(panel_bench "${CMAKE_CURRENT_LIST_DIR}/PanelBench.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/hosting/ScreenGrab.cpp")
    target_link_libraries(panel_bench PRIVATE ombrathane_core ombra_juce benchmark::benchmark X11::X11)
    target_include_directories(panel_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
endif()
