#!/usr/bin/env python3
"""Reference nearest-source assignments of pipe networks, computed with networkx.

Writes (or, with --check, recomputes and compares with) the case file that the test
NetworkShortestPaths reads: one fixed 40-chamber looped network and 100 random ones (fixed
seed), each with 3 sources. For source k, networkx.single_source_dijkstra_path_length runs on
the graph without the other sources, pipes and valves weighing their length and pumps 0.5;
each other chamber takes the k of least length (ties to the lower k) and a source k holds
-(offset + k). Chambers that no source reaches keep the code they held before (99 here).

Case file, one item per line:
  case <number> <chambers> <offset>
  sources <s1> <s2> <s3>
  links <count>, then one "<kind> <upstream> <downstream> <length>" line per link
      (kind P pipe, V valve, U pump; the length of a pump is not used)
  expected <code of chamber 1> ... <code of chamber n>
"""

import random
import sys

import networkx

UNREACHED = 99


def fixed_case():
    # A 5 x 8 lattice of chambers (slot (j - 1) 5 + i), every cell a loop, with a pump across
    # the middle and valves on the outer column.
    links = []
    nx_, ny = 5, 8
    for j in range(1, ny + 1):
        for i in range(1, nx_ + 1):
            k = (j - 1) * nx_ + i
            if i < nx_:
                kind = "U" if (j == 4 and i == 2) else "P"
                links.append((kind, k, k + 1, 1 + (i * 7 + j * 3) % 9))
            if j < ny:
                kind = "V" if i == nx_ else "P"
                links.append((kind, k, k + nx_, 1 + (i * 5 + j * 11) % 9))
    return {"chambers": 40, "offset": 12, "sources": [1, 40, 23], "links": links}


def random_case(rng):
    n = 40
    links = []
    pairs = set()
    # A random tree over most chambers, then extra links that close loops; a few chambers may
    # stay apart.
    apart = int(rng.random() * 3)
    order = list(range(1, n + 1))
    rng.shuffle(order)
    joined = order[: n - apart]
    for idx in range(1, len(joined)):
        a = joined[idx]
        b = joined[int(rng.random() * idx)]
        pairs.add((min(a, b), max(a, b)))
    for _ in range(20):
        a = joined[int(rng.random() * len(joined))]
        b = joined[int(rng.random() * len(joined))]
        if a != b:
            pairs.add((min(a, b), max(a, b)))
    for a, b in sorted(pairs):
        r = rng.random()
        kind = "U" if r < 0.1 else ("V" if r < 0.2 else "P")
        if rng.random() < 0.5:
            a, b = b, a
        links.append((kind, a, b, 1 + int(rng.random() * 9)))
    rng.shuffle(links)
    sources = []
    while len(sources) < 3:
        s = order[int(rng.random() * n)]
        if s not in sources:
            sources.append(s)
    return {"chambers": n, "offset": 0, "sources": sources, "links": links}


def expected_codes(case):
    n = case["chambers"]
    graph = networkx.Graph()
    graph.add_nodes_from(range(1, n + 1))
    for kind, a, b, length in case["links"]:
        w = 0.5 if kind == "U" else float(length)
        graph.add_edge(a, b, weight=w)
    sources = case["sources"]
    best = {}
    owner = {}
    for k, s in enumerate(sources, start=1):
        others = [t for t in sources if t != s]
        sub = graph.subgraph([c for c in graph.nodes if c not in others])
        lengths = networkx.single_source_dijkstra_path_length(sub, s, weight="weight")
        for c, d in lengths.items():
            if c in sources:
                continue
            if c not in best or d < best[c]:
                best[c] = d
                owner[c] = k
    codes = []
    for c in range(1, n + 1):
        if c in sources:
            codes.append(-(case["offset"] + sources.index(c) + 1))
        else:
            codes.append(owner.get(c, UNREACHED))
    return codes


def case_text():
    rng = random.Random(20261227)
    cases = [fixed_case()] + [random_case(rng) for _ in range(100)]
    lines = []
    for number, case in enumerate(cases, start=1):
        lines.append(f"case {number} {case['chambers']} {case['offset']}")
        lines.append("sources " + " ".join(str(s) for s in case["sources"]))
        lines.append(f"links {len(case['links'])}")
        for kind, a, b, length in case["links"]:
            lines.append(f"{kind} {a} {b} {length}")
        lines.append("expected " + " ".join(str(c) for c in expected_codes(case)))
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], encoding="ascii") as f:
            committed = f.read()
        if committed != case_text():
            print("the networkx answers differ from " + sys.argv[2])
            return 1
        print("networkx answers agree with " + sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        with open(sys.argv[2], "w", encoding="ascii") as f:
            f.write(case_text())
        return 0
    print("usage: shortest_paths_networkx.py --write|--check CASE_FILE")
    return 2


if __name__ == "__main__":
    sys.exit(main())
