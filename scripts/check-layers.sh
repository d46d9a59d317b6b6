#!/usr/bin/env bash
# Holds includes to links and to the module order.
#   scripts/check-layers.sh [ROOT]     ROOT defaults to this checkout
# Every file of a target under src/ may include headers of its own target, of the targets it
# links (directly or through what those link), and never of a module above its own in the
# order below. Inside the modules whose topics have an order of their own (the vector types, the
# gridded arrays, the 2D block and the 1D network, each one target over its topic folders, and
# the pipe networks' topic targets), lowest first: a file of the library may include headers of
# its own topic and of topics before it, never of a topic after it (the tests of a topic may use
# the whole target). Exits 1 and lists every offending
# include otherwise.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
exec python3 - "$root" <<'EOF'
import os, re, sys

root = sys.argv[1]
src = os.path.join(root, "src")
# Lower modules first; a module may include only itself and those before it.
order = ["platform", "core", "numerics", "vectors", "arrays", "mesh", "results", "fv2d",
         "tools_api", "fv1d", "geometry", "launcher", "hydrology", "hydrology_models",
         "hydrology_api", "python_api", "network", "network_studies", "libraries"]
rank = {m: i for i, m in enumerate(order)}
# The topic orders of the one-target modules, lowest first.
topic_orders = {
    "vectors": ["model", "editing", "measures", "files", "rings", "reshaping", "sort_grid",
                "vertex_lists", "trees", "copies", "polygons", "netcdf", "cursor", "chains",
                "grid", "shapefiles", "operations"],
    "arrays": ["family", "aggregation", "files", "polygons", "patches"],
    "fv2d": ["scenario", "cells", "mesher", "conditions", "convergence", "domain", "structures",
             "transfer", "kernels", "output", "exchange", "block", "transport", "run"],
    "fv1d": ["records", "lists", "network", "mesher", "sections", "physics", "junctions",
             "conditions", "params", "output", "exchange", "convergence", "fast_marching",
             "zones", "model", "creator", "description", "driver", "preprocessing"],
    "network": ["chambers", "links", "turbines", "model", "losses", "numbering", "connections",
                "equations", "tools", "nlp", "chamber_services", "aux_files", "series",
                "subnetworks", "parameters", "output", "run", "input", "preparation", "export",
                "import", "host"],
}
call = re.compile(r"\b(nolt_add_library|nolt_add_test)\s*\(([^)]*)\)", re.S)
targets = {}      # name -> {"files": set of src-relative paths, "links": [names], "dir": rel}
owner = {}        # src-relative file -> library target name
test_owner = {}   # src-relative file -> test target name (test support headers)
for d, _, files in os.walk(src):
    if "CMakeLists.txt" not in files:
        continue
    rel = os.path.relpath(d, src)
    text = open(os.path.join(d, "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    for kind, body in call.findall(text):
        words = body.split()
        name, mode = words[0], None
        t = {"files": set(), "links": [], "dir": rel, "test": kind == "nolt_add_test"}
        for w in words[1:]:
            if w in ("SOURCES", "LINKS"):
                mode = w
            elif mode == "SOURCES":
                path = os.path.normpath(os.path.join(rel, w))
                t["files"].add(path)
                (owner if kind == "nolt_add_library" else test_owner)[path] = name
            elif mode == "LINKS":
                t["links"].append(w)
        targets[name] = t

def closure(name, seen=None):
    seen = set() if seen is None else seen
    for l in targets.get(name, {}).get("links", []):
        if l in targets and l not in seen:
            seen.add(l)
            closure(l, seen)
    return seen

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
faults = []
for name, t in sorted(targets.items()):
    allowed = closure(name) | {name}
    for f in sorted(t["files"]):
        path = os.path.join(src, f)
        if not os.path.isfile(path):
            continue
        module = f.split(os.sep)[0]
        for line_no, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            m = include.match(line)
            if not m:
                continue
            inc = os.path.normpath(m.group(1))
            if not os.path.isfile(os.path.join(src, inc)):
                continue  # test support and other headers outside src/
            inc_module = inc.split(os.sep)[0]
            parts, inc_parts = f.split(os.sep), inc.split(os.sep)
            topics = topic_orders.get(module)
            if topics is not None and not t["test"] and inc_module == module and \
                    len(parts) > 2 and len(inc_parts) > 2 and parts[1] != inc_parts[1]:
                here, there = parts[1], inc_parts[1]
                if there not in topics or here not in topics:
                    faults.append(f"src/{f}:{line_no}: topic {there if there not in topics else here}"
                                  f" has no place in the topic order of {module}")
                    continue
                if topics.index(there) > topics.index(here):
                    faults.append(f"src/{f}:{line_no}: includes {inc} of topic {there}, "
                                  f"above {here} in {module}")
                    continue
            if inc_module in rank and module in rank and rank[inc_module] > rank[module]:
                faults.append(f"src/{f}:{line_no}: includes {inc} of module {inc_module}, "
                              f"above {module}")
                continue
            inc_owner = owner.get(inc)
            if inc_owner is None and inc in test_owner:
                # Test support: header-only, for tests of its own module or those above.
                if not t["test"]:
                    faults.append(f"src/{f}:{line_no}: includes the test support {inc}")
                continue
            if inc_owner is None:
                faults.append(f"src/{f}:{line_no}: includes {inc}, which no target lists")
            elif inc_owner not in allowed:
                faults.append(f"src/{f}:{line_no}: includes {inc} of {inc_owner}, "
                              f"which {name} does not link")

for line in faults:
    print(line)
if faults:
    print(f"check-layers: {len(faults)} include(s) climb or cross an unlinked topic")
    sys.exit(1)
print(f"check-layers: {len(targets)} targets, every include follows the links and the order")
EOF
