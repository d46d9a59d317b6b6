#!/usr/bin/env bash
# The layer check passes on the tree and fails on copies with a planted climbing include, an
# include of a topic the target does not link, and an include of a header no target lists.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

expect() {  # expect <pass|fail> <label>
  local want=$1 label=$2 out rc
  out=$("$root/scripts/check-layers.sh" "$work/tree" 2>&1); rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -eq 0 ]; }; then
    echo "FAIL: $label (exit $rc)"; echo "$out" | tail -5; status=1
  else
    echo "ok: $label"
  fi
}

fresh() { rm -rf "$work/tree"; mkdir -p "$work/tree"; cp -r "$root/src" "$work/tree/src"; }

fresh; expect pass "the tree as it is"
fresh; sed -i '1i #include "arrays/family/nolt_array.hpp"' "$work/tree/src/core/text/text.cpp"
expect fail "core includes a header of arrays, a module above it"
fresh; sed -i '1i #include "core/tables/tabular_values.hpp"' "$work/tree/src/core/text/text.cpp"
expect fail "core/text includes core/tables, which it does not link"
fresh; printf '#pragma once\n' > "$work/tree/src/core/text/stray.hpp"
sed -i '1i #include "core/text/stray.hpp"' "$work/tree/src/core/text/text.cpp"
expect fail "an include of a header that no target lists"
exit $status
