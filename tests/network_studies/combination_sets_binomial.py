#!/usr/bin/env python3
"""Sets of distinct simulation numbers drawn at random cover every combination.

Runs the listing program for (N, n, S) cases and checks that each set holds n distinct
numbers of 1..N and that the distinct sets are exactly the C(N, n) combinations, counted
by math.comb and enumerated by itertools.combinations.
"""
import itertools
import math
import subprocess
import sys

CASES = [(8, 3, 2000, 12345), (6, 2, 2000, 777)]


def main():
    program = sys.argv[1]
    failures = 0
    for n_values, size, sets, seed in CASES:
        out = subprocess.run([program, str(n_values), str(size), str(sets), str(seed)],
                             check=True, capture_output=True, text=True).stdout
        drawn = [tuple(int(v) for v in line.split()) for line in out.splitlines()]
        if len(drawn) != sets:
            print(f"N={n_values} n={size}: {len(drawn)} sets, {sets} expected")
            failures += 1
        for s in drawn:
            if len(set(s)) != size or min(s) < 1 or max(s) > n_values:
                print(f"N={n_values} n={size}: bad set {s}")
                failures += 1
                break
        distinct = set(drawn)
        expected = set(itertools.combinations(range(1, n_values + 1), size))
        if len(distinct) != math.comb(n_values, size) or distinct != expected:
            print(f"N={n_values} n={size}: {len(distinct)} distinct sets, "
                  f"math.comb gives {math.comb(n_values, size)}")
            failures += 1
        else:
            print(f"N={n_values} n={size}: {len(distinct)} = math.comb({n_values}, {size})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
