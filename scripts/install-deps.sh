#!/usr/bin/env bash
# Installs the Debian packages the toolkit builds and tests with. Idempotent: only what is
# missing is installed, and apt-get update runs at most once per call.
#   scripts/install-deps.sh           what the build and the tests need
#   scripts/install-deps.sh --bench   and what the benchmark reference scripts run with
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblapack-dev libblas-dev liblapacke-dev
  coinor-libipopt-dev libmumps-seq-dev libmetis-dev libsuitesparse-dev
  libgsl-dev libnetcdf-dev netcdf-bin nlohmann-json3-dev
  gnuplot-nox gdal-bin imagemagick libxml2-utils clang-format python3
  clang libclang-rt-14-dev libomp-dev
)
for a in "$@"; do
  if [ "$a" = --bench ]; then packages+=(python3-scipy); fi
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
