#!/usr/bin/env python3
"""Reference reservoir association of an exported network folder, computed with networkx.

Reads the folder's reservoirs ("Reservoirs.vecr"), junctions ("Extra_data_Junctions.jun") and
pipes (zone "pipes" of "Network_Vectors.vecz": each pipe a polyline whose end points are
nodes), weighs each pipe by its plan length, and prints for every junction "name reservoir":
the position (from 1, in file order) of the reservoir nearest to it by
networkx.multi_source_dijkstra, a tie going to the earlier reservoir; 0 when none reaches it.
"""

import math
import sys

import networkx


def read_nodes(path):
    with open(path, encoding="utf-8") as f:
        lines = [l.strip() for l in f if l.strip()]
    nodes = []
    for line in lines[1:]:
        x, y, z, name = line.split(",")[:4]
        nodes.append((name, (float(x), float(y))))
    return nodes


def read_pipes(path):
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f]
    i = 1
    zones = int(lines[i].split()[0])
    i += 1
    pipes = []
    for _ in range(zones):
        zone = lines[i].strip()
        i += 1
        count = int(lines[i].split()[0])
        i += 1
        for _ in range(count):
            i += 1  # the vector's name
            points = int(lines[i].split()[0])
            i += 1
            coords = []
            for _ in range(points):
                x, y = lines[i].split()[:2]
                coords.append((float(x), float(y)))
                i += 1
            i += 3  # the display settings
            if zone == "pipes":
                pipes.append(coords)
    return pipes


def key(p):
    return (round(p[0], 6), round(p[1], 6))


def main():
    folder = sys.argv[1]
    reservoirs = read_nodes(folder + "Reservoirs.vecr")
    junctions = read_nodes(folder + "Extra_data_Junctions.jun")
    at = {key(p): name for name, p in reservoirs + junctions}
    graph = networkx.Graph()
    graph.add_nodes_from(name for name, _ in reservoirs + junctions)
    for coords in read_pipes(folder + "Network_Vectors.vecz"):
        length = sum(math.dist(a, b) for a, b in zip(coords, coords[1:]))
        a, b = at[key(coords[0])], at[key(coords[-1])]
        graph.add_edge(a, b, weight=length)
    sources = [name for name, _ in reservoirs]
    distance, _ = networkx.multi_source_dijkstra(graph, set(sources), weight="weight")
    own = [networkx.single_source_dijkstra_path_length(graph, s, weight="weight") for s in sources]
    for name, _ in junctions:
        code = 0
        if name in distance:
            for k, lengths in enumerate(own, start=1):
                if name in lengths and math.isclose(lengths[name], distance[name], rel_tol=1e-12):
                    code = k
                    break
        print(name, code)
    return 0


if __name__ == "__main__":
    sys.exit(main())
