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
# Run from the source tree, so that the job's lines name the study as the README does.
cd "$root"
"$build/examples/run_folder" examples/dam_break
echo "The pictures of the study are in examples/dam_break/out/"
