#!/usr/bin/python3
"""scipy.ndimage.label on the fields of bench_arrays_patches, for the ratio of its rates.

Run from the folder where `bench_arrays_patches --write_fields` wrote patches_field_<n>.bin:
the 8-connected regions of the cells above 0.6 (the "random" runs) and of every cell (the
"whole" runs) are labelled, best of five, and the region counts and cells per second printed.
The timed call labels a boolean grid that is made beforehand, as the toolkit's run reads its
values in place.
"""
import sys
import time

import numpy as np
from scipy import ndimage

EIGHT = np.ones((3, 3), dtype=bool)


def best_of(f, runs=5):
    best = None
    for _ in range(runs):
        t = time.perf_counter()
        result = f()
        t = time.perf_counter() - t
        best = t if best is None or t < best else best
    return best, result


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [1000, 2000, 4000]
    for n in sizes:
        field = np.fromfile(f"patches_field_{n}.bin", dtype=np.float32).reshape(n, n)
        for case, grid in (("random", field > 0.6), ("whole", field < 2.0)):
            t, (_, count) = best_of(lambda: ndimage.label(grid, structure=EIGHT))
            print(f"scipy_label/{case}/{n}: {count} regions, {t * 1e3:.1f} ms, "
                  f"{n * n / t / 1e6:.1f} M cells/s")


if __name__ == "__main__":
    main()
