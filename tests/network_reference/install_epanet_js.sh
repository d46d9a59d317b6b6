#!/usr/bin/env bash
# Installs the npm package epanet-js, the reference hydraulic solver of the pipe-network tests,
# into <folder>/node_modules (the build tree's network_reference folder). Without node or npm,
# or when the registry cannot be reached, it says so and leaves the tests to skip.
#   tests/network_reference/install_epanet_js.sh <folder>
set -u
folder=${1:?usage: install_epanet_js.sh <folder>}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node or npm is not installed: the EPANET reference tests will skip"
  exit 0
fi
if [ -f "$folder/node_modules/epanet-js/package.json" ]; then
  exit 0
fi
mkdir -p "$folder"
# Tests running at once install it once: the others wait on the lock, and the package appears
# whole, moved into place from a folder of this install.
exec 9>"$folder/.install.lock"
command -v flock >/dev/null && flock 9
if [ -f "$folder/node_modules/epanet-js/package.json" ]; then
  exit 0
fi
work=$(mktemp -d "$folder/.install.XXXXXX")
if npm install --prefix "$work" --no-audit --no-fund --no-save epanet-js >/dev/null 2>&1 &&
   [ -d "$work/node_modules" ]; then
  rm -rf "$folder/node_modules"
  mv "$work/node_modules" "$folder/node_modules"
else
  echo "epanet-js could not be installed: the EPANET reference tests will skip"
fi
rm -rf "$work"
exit 0
