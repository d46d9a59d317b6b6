#!/usr/bin/env bash
# Fails when a library exports a C++ (mangled) symbol or anything of the nolt namespace.
set -u
status=0
for lib in "$@"; do
  bad=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -E '^_Z|nolt' || true)
  if [ -n "$bad" ]; then
    echo "$lib exports C++ symbols:"
    echo "$bad" | head -20
    status=1
  else
    echo "$lib: no C++ symbols exported"
  fi
done
exit $status
