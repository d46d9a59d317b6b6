#!/usr/bin/env bash
# Builds the three libraries in Release and runs the main job: the dam-break study of
# examples/dam_break, copied into studies/dam_break (the source tree's study stays as it
# ships), run by examples/run_folder, which draws three of its stored steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Status 3, as scripts/test.sh: everything built and the main job ran, but numpy could not be
# installed for the python3 of PATH; the build goes on and ends with the line that says what
# to run.
numpy_missing=0
deps_log=$(mktemp)
deps_status=0
"$root/scripts/install-deps.sh" 2>"$deps_log" || deps_status=$?
cat "$deps_log" >&2
numpy_line=$(grep '^install-deps.sh: numpy' "$deps_log" || true)
rm -f "$deps_log"
if [ "$deps_status" -eq 3 ]; then
  numpy_missing=1
elif [ "$deps_status" -ne 0 ]; then
  exit "$deps_status"
fi
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOLT_BUILD_TESTS=OFF
# New jobs wait while the machine is loaded: several builds may share it.
cmake --build "$build" --parallel "$(nproc)" -- -l "$(nproc)"
# The study's inputs on a copy; a run over the copy's earlier results replaces them.
study="$root/studies/dam_break"
mkdir -p "$study"
for file in simul.param simul.cl simul.nap simul.nap.txt simul.top simul.top.txt simul.hbin \
  simul.hbin.txt simul.frot simul.frot.txt; do
  cp -- "$root/examples/dam_break/$file" "$study/$file"
done
# Run from the source tree, so that the job's lines name the study as the README does.
cd "$root"
"$build/examples/run_folder" studies/dam_break
echo "The pictures of the study are in studies/dam_break/out/"
if [ "$numpy_missing" -eq 1 ]; then
  echo "$numpy_line"
  exit 3
fi
