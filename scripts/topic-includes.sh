#!/usr/bin/env bash
# Counts the includes between the topics of one module, outside the tests.
#   scripts/topic-includes.sh MODULE [ROOT]     e.g. scripts/topic-includes.sh fv2d
# One line per pair of topics: "<topic> -> <included topic> <count>", marked when the two
# include each other.
set -euo pipefail
module=$1
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}
exec python3 - "$root" "$module" <<'PY'
import collections, os, re, sys

root, module = sys.argv[1], sys.argv[2]
base = os.path.join(root, "src", module)
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
counts = collections.Counter()
for d, _, files in os.walk(base):
    for f in files:
        if not f.endswith((".hpp", ".cpp")) or f.endswith("_test.cpp") or "test_support" in f:
            continue
        topic = os.path.relpath(os.path.join(d, f), base).split(os.sep)[0]
        for m in include.finditer(open(os.path.join(d, f), encoding="utf-8").read()):
            p = m.group(1).split("/")
            if p[0] == module and len(p) > 2 and p[1] != topic:
                counts[(topic, p[1])] += 1
for (a, b), n in sorted(counts.items()):
    print(f"{a:12s} -> {b:12s} {n:3d}" + ("   (both ways)" if counts.get((b, a)) else ""))
print(f"total {sum(counts.values())}")
PY
