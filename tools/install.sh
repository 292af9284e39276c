#!/usr/bin/env bash
# Builds the plug-in and installs it: VST3 into ~/.vst3, LV2 into ~/.lv2, and the
# Standalone app into ~/.local/bin.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" --parallel "$(nproc)" --target Ombrathane_VST3 Ombrathane_LV2 Ombrathane_Standalone
cmake --install "$build"
