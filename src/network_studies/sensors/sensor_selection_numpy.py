#!/usr/bin/env python3
"""Checks the daily means and deviations written by SensorSelection.NumpyCaseIsWritten against
numpy's mean and std(ddof=0) of the same 24 hourly values."""
import sys

import numpy as np


def main(path):
    failures = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            values = [float(v) for v in line.split()]
            x, mean, deviation = np.array(values[:24]), values[24], values[25]
            if abs(mean - np.mean(x)) > 1e-12 * abs(np.mean(x)):
                failures.append(f"line {number}: mean {mean!r} against {np.mean(x)!r}")
            sd = np.std(x, ddof=0)
            if abs(deviation - sd) > 1e-12 * sd:
                failures.append(f"line {number}: deviation {deviation!r} against {sd!r}")
    if number != 9:
        failures.append(f"{number} lines, 9 expected")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
