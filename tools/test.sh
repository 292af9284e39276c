#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/deps.sh"
jobs=$(nproc)

# GUI tests need a display; give them a virtual one when there is none. Without shared-memory
# images: test programs opening windows side by side on one server had it refuse JUCE's segments
# (a fatal X error). Without resets: the server resets each time its last client leaves, and a
# test program connecting meanwhile can lose its connection and die of SIGPIPE.
run_ctest() {
    local dir=$1
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -extension MIT-SHM -noreset" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
    else
        ctest --test-dir "$dir" --output-on-failure -j "$jobs"
    fi
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$jobs"
}

configure_and_build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRA_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest "$root/build/sanitize"

# The saved-state fuzzer needs clang's libFuzzer. Where clang is installed it runs for a while
# over the committed corpus (valid states and every input that once crashed), JUCE's modules
# instrumented too; any finding fails the run and leaves its input in build/fuzz/findings. Inputs
# may grow to 256 KiB: about 87,000 levels of "<a>", three times the nesting that overflows an
# 8 MB stack (JUCE's reader recurses once per level), so a nest deep enough to crash any host's
# loading thread is within reach.
if command -v clang++ >/dev/null 2>&1 && echo 'int main(){}' | clang++ -x c++ -fsanitize=fuzzer-no-link - -o /dev/null 2>/dev/null; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DOMBRA_SANITIZE=ON -DOMBRA_FUZZ=ON
    cmake --build "$root/build/fuzz" --parallel "$jobs" --target state_fuzzer
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$root/build/fuzz/findings"
    "$root/build/fuzz/tests/state_fuzzer" -max_total_time="${OMBRA_FUZZ_SECONDS:-30}" -timeout=10 -max_len=262144 \
        -print_final_stats=1 -artifact_prefix="$root/build/fuzz/findings/" \
        "$scratch" "$root/tests/plugin/fuzz/corpus"
fi

configure_and_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release
run_ctest "$root/build/release"

# The code must build and pass with clang as well as with gcc.
if command -v clang++ >/dev/null 2>&1; then
    CC=clang CXX=clang++ configure_and_build "$root/build/clang" -DCMAKE_BUILD_TYPE=Release
    run_ctest "$root/build/clang"
fi
