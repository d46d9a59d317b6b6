#!/usr/bin/env bash
# The layer check passes on the tree and fails on copies with a planted climbing include, an
# include of a topic the target does not link, an include of a header no target lists, and,
# inside a module that is one target over its topics, an include that climbs the topic order,
# or a topic folder the order does not place.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

expect() {  # expect <pass|fail> <label> [text the report must hold]
  local want=$1 label=$2 text=${3:-} out rc
  out=$("$root/scripts/check-layers.sh" "$work/tree" 2>&1); rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -eq 0 ]; }; then
    echo "FAIL: $label (exit $rc)"; echo "$out" | tail -5; status=1
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $label (the report does not say: $text)"; echo "$out" | tail -5; status=1
  else
    echo "ok: $label"
  fi
}

fresh() {
  rm -rf "$work/tree"; mkdir -p "$work/tree/scripts"; cp -r "$root/src" "$work/tree/src"
}

fresh; expect pass "the tree as it is"
fresh; sed -i '1i #include "arrays/family/nolt_array.hpp"' "$work/tree/src/core/text/text.cpp"
expect fail "core includes a header of arrays, a module above it"
fresh; sed -i '1i #include "core/tables/tabular_values.hpp"' "$work/tree/src/core/text/text.cpp"
expect fail "core/text includes core/tables, which it does not link"
fresh; printf '#pragma once\n' > "$work/tree/src/core/text/stray.hpp"
sed -i '1i #include "core/text/stray.hpp"' "$work/tree/src/core/text/text.cpp"
expect fail "an include of a header that no target lists"
fresh; sed -i '1i #include "vectors/shapefiles/shapefile.hpp"' "$work/tree/src/vectors/model/vector_model.cpp"
expect fail "vectors/model includes vectors/shapefiles, a topic above it in the same target"
fresh; sed -i '1i #include "fv2d/output/block_results.hpp"' "$work/tree/src/fv2d/cells/cell_storage.cpp"
expect fail "fv2d/cells includes fv2d/output, a topic above it in the same target"
fresh; sed -i '1i #include "vectors/shapefiles/shapefile.hpp"' "$work/tree/src/vectors/model/vector_model_test.cpp"
expect pass "a test of vectors/model includes vectors/shapefiles: the tests use the whole target"
fresh; mkdir "$work/tree/src/fv2d/stray"; printf '#pragma once\n' > "$work/tree/src/fv2d/stray/stray.hpp"
sed -i 's|SOURCES block/mesh_2d_fv.hpp|SOURCES stray/stray.hpp block/mesh_2d_fv.hpp|' "$work/tree/src/fv2d/CMakeLists.txt"
sed -i '1i #include "fv2d/stray/stray.hpp"' "$work/tree/src/fv2d/cells/cell_storage.cpp"
expect fail "an fv2d topic folder that the topic order does not place"
fresh; sed -i '1i #include "fv2d/block/block_classes.hpp"' "$work/tree/src/fv2d/kernels/pure_water_step.cpp"
expect fail "fv2d/kernels includes fv2d/block, a topic above it in the same target"
fresh; sed -i '1i #include "fv1d/network/mesh_1d_fv.hpp"' "$work/tree/src/fv1d/records/network_dumps.cpp"
expect fail "fv1d/records includes fv1d/network, a topic above it in the same target" \
  "of topic network, above records in fv1d"
fresh; sed -i '1i #include "fv1d/model/network_1d_fv_pw.hpp"' "$work/tree/src/fv1d/zones/influence_lines.cpp"
expect fail "fv1d/zones includes fv1d/model, a topic above it in the same target" \
  "of topic model, above zones in fv1d"
fresh; sed -i '1i #include "network/model/network.hpp"' "$work/tree/src/network/chambers/chamber.cpp"
expect fail "network/chambers includes network/model, a topic above it in the network module" \
  "of topic model, above chambers in network"
exit $status
