#!/usr/bin/env bash
# Builds the three libraries in Release and runs the main job: the dam-break study of
# examples/dam_break, run by examples/run_folder, which draws three of its stored steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOLT_BUILD_TESTS=OFF
# New jobs wait while the machine is loaded: several builds may share it.
cmake --build "$build" --parallel "$(nproc)" -- -l "$(nproc)"
study="$root/examples/dam_break"
"$build/examples/run_folder" "$study"
echo "The pictures of the study are in $study/out/"
