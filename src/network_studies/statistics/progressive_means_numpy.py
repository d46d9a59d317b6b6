#!/usr/bin/env python3
"""Checks the progressive statistics written by ProgressiveMeans.NumpyCaseIsWritten against
numpy and scipy: running means, progressive deviations, half-widths, their large-sample limits
and the population deviation of 24 hourly heads."""
import sys

import numpy as np
from scipy import stats


def main(path):
    with open(path) as f:
        n, step = (int(v) for v in f.readline().split())
        rows = np.array([[float(v) for v in f.readline().split()] for _ in range(n)])
        points = n // step
        dev = np.array([[float(v) for v in f.readline().split()] for _ in range(points)])
        heads = np.array([float(f.readline()) for _ in range(24)])
        head_dev = float(f.readline())
    x, r = rows[:, 0], rows[:, 1]
    failures = []
    ref_r = np.cumsum(x) / np.arange(1, n + 1)
    err = np.max(np.abs(r - ref_r) / np.abs(ref_r))
    if err > 1e-12:
        failures.append(f"running means: relative error {err:g}")
    for j in range(1, points + 1):
        nj = j * step
        s = np.sqrt(np.sum((ref_r[:nj] - x[:nj]) ** 2) / nj)
        if abs(dev[j - 1, 0] - s) > 1e-12 * s:
            failures.append(f"deviation at {nj}: {dev[j - 1, 0]!r} against {s!r}")
        h = 1.96 * s / np.sqrt(nj)
        if abs(dev[j - 1, 1] - h) > 1e-6 * h:
            failures.append(f"half-width at {nj}: {dev[j - 1, 1]!r} against {h!r}")
    sd = np.std(x, ddof=0)
    if abs(dev[-1, 0] - sd) > 0.01 * sd:
        failures.append(f"deviation at n {dev[-1, 0]!r} against numpy.std {sd!r}")
    h = stats.norm.ppf(0.975) * sd / np.sqrt(n)
    if abs(dev[-1, 1] - h) > 0.01 * h:
        failures.append(f"half-width at n {dev[-1, 1]!r} against {h!r}")
    hs = np.std(heads, ddof=0)
    if abs(head_dev - hs) > 1e-12 * hs:
        failures.append(f"head deviation {head_dev!r} against numpy.std {hs!r}")
    for line in failures:
        print(line)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
