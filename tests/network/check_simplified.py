#!/usr/bin/env python3
"""Outside check of the level simplification: the direct exports "diameter_network" and
"demand_network" of every case folder are read through ogr2ogr as CSV, the pipes marked
Used = 1 become a networkx graph over their end points, and each connected part of that kept
graph must hold a source: no kept pipe is cut off from the water."""

import csv
import os
import shutil
import subprocess
import sys
import tempfile

import networkx as nx


def end_points(wkt):
    inner = wkt[wkt.index("(") + 1: wkt.rindex(")")].replace("(", "").replace(")", "")
    points = [tuple(round(float(c), 6) for c in p.split()[:2]) for p in inner.split(",")]
    return points[0], points[-1]


def kept_graph(shapefile, work):
    out = os.path.join(work, "layer.csv")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["ogr2ogr", "-f", "CSV", "-lco", "GEOMETRY=AS_WKT", out, shapefile],
                   check=True)
    g = nx.Graph()
    total = 0
    with open(out, newline="") as f:
        for row in csv.DictReader(f):
            total += 1
            if row["Used"].strip() != "1":
                continue
            a, b = end_points(row["WKT"])
            g.add_edge(a, b)
    return g, total


def main():
    helper, root = sys.argv[1], sys.argv[2]
    shutil.rmtree(root, ignore_errors=True)
    subprocess.run([helper, root], check=True)
    failures = checked = 0
    with tempfile.TemporaryDirectory() as work:
        for case in sorted(os.listdir(root)):
            folder = os.path.join(root, case)
            with open(os.path.join(folder, "sources.csv")) as f:
                sources = [tuple(round(float(c), 6) for c in line.split(","))
                           for line in f if line.strip()]
            for name in ("diameter_network", "demand_network"):
                g, total = kept_graph(os.path.join(folder, name + ".shp"), work)
                checked += 1
                if total == 0:
                    print(f"{case}/{name}: no feature")
                    failures += 1
                    continue
                if g.number_of_edges() == 0:
                    continue
                # Sources whose propagations never met keep a component each: every component
                # of the kept graph must hold a source and be connected within itself.
                for part in nx.connected_components(g):
                    component = g.subgraph(part)
                    if not nx.is_connected(component) or not any(s in part for s in sources):
                        print(f"{case}/{name}: kept pipes not connected to a source")
                        failures += 1
                        break
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
