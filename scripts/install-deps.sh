#!/usr/bin/env bash
# Installs the Debian packages the toolkit builds and tests with. Idempotent: only what is
# missing is installed, and apt-get update runs at most once per call. While another package
# manager holds its lock (an unattended upgrade, a second install), it waits up to 10 minutes.
#   scripts/install-deps.sh           what the build and the tests need
#   scripts/install-deps.sh --bench   and what the benchmarks' references run with (GDAL's
#                                     library for the in-memory rasterisation beside the
#                                     polygon fills; scipy, which the tests need already)
# Ends with status 3, after one line that names the interpreter and what to run, when every
# Debian package is there but numpy cannot be installed for the python3 that PATH finds first.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblapack-dev libblas-dev liblapacke-dev
  coinor-libipopt-dev libmumps-seq-dev libmetis-dev libsuitesparse-dev
  libgsl-dev libnetcdf-dev netcdf-bin nlohmann-json3-dev
  gnuplot-nox gdal-bin libgdal-dev libshp-dev shapelib imagemagick libxml2-utils clang-format
  # scipy: the reference solutions that tests regenerate and compare (the 1D backwater curve,
  # the root of the log law of the 2D wall functions)
  python3 python3-numpy python3-scipy
  # numpy and matplotlib: the Python package of python/ and the examples' Python host, for the
  # system's /usr/bin/python3
  python3-matplotlib
  # networkx: the reference shortest paths of the pipe-network graph tests, the outside
  # connectivity check of the simplified networks and the components of the sub-network tests
  python3-networkx
  # shapely: the reference open lengths and areas of the cut-cell geometry tests
  python3-shapely
  clang libclang-rt-14-dev libomp-dev
  # qdelaunay and CGAL: the reference triangulations of the tests and the benchmark
  qhull-bin libcgal-dev
  # SAGA GIS: the reference sink filling and flow accumulation of the drainage-basin tests
  saga
  # node: the pipe-network tests run the npm package epanet-js as their reference solver
  # (tests/network_reference/install_epanet_js.sh puts it into the build tree with npm)
  nodejs
)
for a in "$@"; do
  if [ "$a" = --bench ]; then packages+=(libgdal-dev); fi
done

# numpy and matplotlib for the python3 that PATH finds first, when that is not the system's
# (a pyenv or a virtual environment): installed with its own pip, after the Debian packages.
path_python() {
  local py
  py=$(command -v python3 || true)
  if [ -z "$py" ] || [ "$(readlink -f "$py")" = "$(readlink -f /usr/bin/python3)" ]; then
    return 0
  fi
  if "$py" -c 'import numpy, matplotlib' 2>/dev/null; then return 0; fi
  echo "Installing numpy and matplotlib for $py"
  if ! "$py" -m pip install --quiet numpy matplotlib; then
    # The package nolt and the examples' Python hosts need numpy.
    echo "install-deps.sh: numpy and matplotlib could not be installed for $py (the python3" \
      "first on PATH); run \"$py -m pip install numpy matplotlib\", or put /usr/bin/python3" \
      "first on PATH, then run this again" >&2
    exit 3
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  path_python
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

lock_deadline=$((SECONDS + 600))
# apt-get, retried while its failure is a lock held by another package manager. dpkg's own lock
# is waited for by apt-get itself (DPkg::Lock::Timeout); the lists lock of an update is not.
apt_get() {
  local log status
  log=$(mktemp)
  while true; do
    status=0
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get \
      -o DPkg::Lock::Timeout=$((lock_deadline > SECONDS ? lock_deadline - SECONDS : 0)) \
      "$@" 2>"$log" || status=$?
    cat "$log" >&2
    if [ $status -eq 0 ]; then
      rm -f "$log"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire|Unable to lock' "$log" ||
      [ $SECONDS -ge $lock_deadline ]; then
      rm -f "$log"
      return $status
    fi
    echo "Waiting for the package manager's lock ..." >&2
    sleep 5
  done
}

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
path_python
