#!/usr/bin/env bash
# Prepares a calibration study of the small basin in FOLDER, for examples/noltdll_host:
#
#   FOLDER/basin      a copy of examples/small_basin run as one lumped VHM sub-basin, its
#                     preprocessing done by hydrology_init_host (maps, sub-basin, lumped inputs),
#                     with the recession constants of the sub-basin's reservoirs
#   FOLDER/case       the launcher of the basin model, whose one parameter zone (points.txt)
#                     sets the soil moisture capacity of the production (code 20)
#   FOLDER/optimizer.param, compare.how, param.what, sa.param
#                     the optimiser, its comparison, its predefined parameter, and the box
#                     of the parameter with the settings of the simulated annealing
#   FOLDER/compare.txt, reference_parameter.txt
#                     the basin's own run at its own parameters (744 hourly outflows of
#                     January 2023) and its own soil moisture capacity (mm)
#
#   make_study.sh FOLDER
#
# The programs are those of build/release beside the examples folder. FOLDER is new, empty or
# a study this script made before (its basin, case and optimizer.param), which is made afresh:
# the earlier study is set aside while the new one is made, removed once it is ready, and put
# back when it cannot be made. Any other folder that holds files is refused. The launcher names
# the basin by FOLDER's absolute path.

set -euo pipefail

usage="usage: make_study.sh FOLDER
  prepares the calibration study of the small basin in FOLDER (new, empty, or an earlier
  study of this script, made afresh) with build/release/examples/hydrology_init_host, for
  build/release/examples/noltdll_host"

for argument in "$@"; do
  if [[ "$argument" == "-h" || "$argument" == "--help" ]]; then
    printf '%s\n' "$usage"
    exit 0
  fi
done
if [[ $# -ne 1 || "$1" == -* || -z "$1" ]]; then
  printf '%s\n' "$usage" >&2
  exit 2
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
host="$root/build/release/examples/hydrology_init_host"
library="$root/build/release/lib/libNoltHydrology.so"
for needed in "$host" "$library"; do
  if [[ ! -e "$needed" ]]; then
    printf 'make_study.sh: %s is missing (build the release first)\n' "$needed" >&2
    exit 1
  fi
done

case "$1" in
  *$'\t'* | *$'\n'*)
    printf 'make_study.sh: the folder name "%s" holds a tab or a line break, which the launcher file cannot hold\n' "$1" >&2
    exit 1
    ;;
esac
if [[ -e "$1" && ! -d "$1" ]]; then
  printf 'make_study.sh: %s is not a folder\n' "$1" >&2
  exit 1
fi
# An earlier study of this script is set aside, and comes back if the new one fails.
earlier=""
if [[ -d "$1" && -n "$(ls -A -- "$1")" ]]; then
  if [[ ! -f "$1/optimizer.param" || ! -f "$1/case/launcher.param" ||
    ! -f "$1/basin/Main_model.param" ]]; then
    printf 'make_study.sh: %s holds files but no study of this script (optimizer.param, case/launcher.param, basin/Main_model.param): give a new or empty folder\n' "$1" >&2
    exit 1
  fi
  earlier="$(cd -- "$1" && pwd).earlier.$$"
  mv -- "$1" "$earlier"
fi
mkdir -p -- "$1"
folder="$(cd -- "$1" && pwd)"
put_back() {
  if [[ -n "$earlier" && -d "$earlier" ]]; then
    rm -rf -- "$folder"
    mv -- "$earlier" "$folder"
  fi
}
trap put_back EXIT

# The basin: the small basin's maps, rain and stations with the study's main files, then its
# preprocessing and the initialisation of its simulation. The preprocessing leaves a few maps
# in the working folder too: it runs from the basin's own folder.
cp -R -- "$root/examples/small_basin" "$folder/basin"
cp -- "$here/basin/Main_model.param" "$here/basin/Main_model_simulation.param" "$folder/basin/"
if ! (cd -- "$folder/basin" &&
  "$host" "$library" "$folder/basin" simul Main_model_simulation.param >init.log 2>&1); then
  tail -n 20 -- "$folder/basin/init.log" >&2
  printf 'make_study.sh: the basin did not initialise (%s)\n' "$folder/basin/init.log" >&2
  exit 1
fi

# The sub-basin's three reservoirs (overland flow, interflow, base flow) with recession
# constants of 4 hours, 1 day and 10 days: several hourly time steps each, as a study of a
# basin of 10 km2 would take them.
for reservoir in of if bf; do
  cp -- "$here/basin/Subbasin_1/simul_$reservoir.param" "$folder/basin/Subbasin_1/"
done

# The calibration runs the basin's simulation: its main file is the simulation's from now on.
cp -- "$folder/basin/Main_model_simulation.param" "$folder/basin/Main_model.param.tmp"
mv -- "$folder/basin/Main_model.param.tmp" "$folder/basin/Main_model.param"

for file in optimizer.param compare.how compare.txt param.what sa.param reference_parameter.txt; do
  cp -- "$here/$file" "$folder/$file"
done
mkdir -p -- "$folder/case"
cp -- "$here/case/points.txt" "$folder/case/points.txt"
launcher="$(<"$here/case/launcher.param.in")"
launcher="${launcher//@BASIN@/"$folder/basin"}"
printf '%s\n' "$launcher" >"$folder/case/launcher.param.tmp"
mv -- "$folder/case/launcher.param.tmp" "$folder/case/launcher.param"

trap - EXIT
if [[ -n "$earlier" ]]; then
  rm -rf -- "$earlier"
  printf 'study ready in %s (made afresh over the earlier one)\n' "$folder"
else
  printf 'study ready in %s\n' "$folder"
fi
