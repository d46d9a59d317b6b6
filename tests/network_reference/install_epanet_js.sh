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
if ! npm install --prefix "$folder" --no-audit --no-fund --no-save epanet-js >/dev/null 2>&1; then
  echo "epanet-js could not be installed: the EPANET reference tests will skip"
fi
exit 0
