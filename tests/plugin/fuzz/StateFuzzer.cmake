# libFuzzer target for the saved-state reader, defined only when the compiler is clang (Debian's
# clang and libclang-rt packages). Configure a separate build directory, for example:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DOMBRA_SANITIZE=ON -DOMBRA_FUZZ=ON
#   cmake --build build/fuzz --target state_fuzzer
#   build/fuzz/tests/state_fuzzer -max_total_time=60 <scratch dir> tests/plugin/fuzz/corpus
# OMBRA_FUZZ instruments JUCE's modules too; without it a fault inside JUCE's reader goes unseen.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(state_fuzzer "${CMAKE_CURRENT_LIST_DIR}/StateFuzzer.cc")
    target_link_libraries(state_fuzzer PRIVATE ombrathane_core ombra_juce)
    target_compile_options(state_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(state_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
