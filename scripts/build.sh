#!/usr/bin/env bash
# Builds the three libraries in Release and runs the main job: the host program that loads them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOLT_BUILD_TESTS=OFF
# New jobs wait while the machine is loaded: several builds may share it.
cmake --build "$build" --parallel "$(nproc)" -- -l "$(nproc)"
"$build/examples/load_libraries" "$build/lib"
