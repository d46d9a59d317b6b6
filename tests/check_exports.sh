#!/usr/bin/env bash
# Fails when a library exports a C++ (mangled) symbol or anything of the nolt namespace, when
# Nolt_tools lacks one of the nine entry points of its 2D result reader, or when another
# library exports one of them; NoltHydrology defines its three entry points and nothing else,
# NoltDll its nineteen, each beside the thread setting's entry, which all three export.
set -u
status=0
threads="set_number_of_threads"
hydrology="init_hydrological_model set_directory_filename write_default_parameters $threads"
dll="init_optimizer_py new_optimizer_files_py compute_optimizer_py evaluate_model_optimizer_py
     write_mesh_results_optimizer_py associate_ptr_py get_cptr_py associate_callback_fct
     test_update_hydro update_time_delay_py get_nb_activated_iv_py get_all_activated_iv_py
     compute_dist_hydro_model_py changeval changevaldbl create_noltarray print_noltarray createobj
     printobj $threads"
reader="r2D_init r2D_nbblocks r2D_header_block r2D_getsizes r2D_getnbresults r2D_getresults
        r2D_getturbresults r2D_get_times_steps r2D_get_conv_border"
for lib in "$@"; do
  exported=$(nm -D --defined-only "$lib" | awk '{print $NF}')
  # Two entry points of NoltDll carry "nolt" in their names.
  bad=$(echo "$exported" | grep -E '^_Z|nolt' | grep -vxE 'create_noltarray|print_noltarray' || true)
  if [ -n "$bad" ]; then
    echo "$lib exports C++ symbols:"
    echo "$bad" | head -20
    status=1
  else
    echo "$lib: no C++ symbols exported"
  fi
  if [ "$(basename "$lib")" = libNolt_tools.so ]; then
    for name in $reader $threads; do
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
  elif [ "$(basename "$lib")" = libNoltDll.so ]; then
    expected=$(echo $dll | tr ' ' '\n' | sort)
    if [ "$(echo "$exported" | sort)" != "$expected" ]; then
      echo "$lib does not define exactly its nineteen entry points:"
      diff <(echo "$expected") <(echo "$exported" | sort) | head -20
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
