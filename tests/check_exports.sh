#!/usr/bin/env bash
# Fails when a library exports a C++ (mangled) symbol or anything of the nolt namespace, when
# Nolt_tools lacks one of the nine entry points of its 2D result reader, or when another
# library exports one of them; NoltHydrology defines its three entry points and nothing else.
set -u
status=0
hydrology="init_hydrological_model set_directory_filename write_default_parameters"
reader="r2D_init r2D_nbblocks r2D_header_block r2D_getsizes r2D_getnbresults r2D_getresults
        r2D_getturbresults r2D_get_times_steps r2D_get_conv_border"
for lib in "$@"; do
  exported=$(nm -D --defined-only "$lib" | awk '{print $NF}')
  bad=$(echo "$exported" | grep -E '^_Z|nolt' || true)
  if [ -n "$bad" ]; then
    echo "$lib exports C++ symbols:"
    echo "$bad" | head -20
    status=1
  else
    echo "$lib: no C++ symbols exported"
  fi
  if [ "$(basename "$lib")" = libNolt_tools.so ]; then
    for name in $reader; do
      if ! echo "$exported" | grep -qx "$name"; then
        echo "$lib does not export $name"
        status=1
      fi
    done
  elif [ "$(basename "$lib")" = libNoltHydrology.so ]; then
    expected=$(echo $hydrology | tr ' ' '\n' | sort)
    if [ "$(echo "$exported" | sort)" != "$expected" ]; then
      echo "$lib does not define exactly its three entry points:"
      echo "$exported" | head -20
      status=1
    fi
  else
    stray=$(echo "$exported" | grep -E '^r2D_' || true)
    if [ -n "$stray" ]; then
      echo "$lib exports entry points of Nolt_tools:"
      echo "$stray"
      status=1
    fi
  fi
done
exit $status
