#!/usr/bin/env bash
# Remakes docs/dam_break_depth.png, the picture of the README: the last stored step of the
# dam-break study as the main job maps it with gnuplot. Runs scripts/build.sh (the main job) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
out="$root/examples/dam_break/out"
last=$(find "$out" -name 'map_*.png' -printf '%f\n' | sort -V | tail -n 1)
if [ -z "$last" ]; then
  echo "No picture in $out" >&2
  exit 1
fi
cp "$out/$last" "$root/docs/dam_break_depth.png"
echo "docs/dam_break_depth.png is $out/$last"
