#!/usr/bin/env python3
"""The accelerator against an Anderson acceleration written here with numpy.

Runs nka_diffusion_listing (the program given as first argument) on the nonlinear diffusion
fixed point -(k(u) u')' = 10, k(u) = 1 + u^2, u = 0 at both ends, swept by
u <- u + 0.3 (h^2 / 2) (balance), and compares:
- its iterates, sweep by sweep, with Anderson acceleration of mixing 1 (Walker and Ni's form:
  u + f - (dU + dF) g, dU the corrections returned, g the least-squares fit of f by the
  function differences dF) keeping
  at most m difference pairs and dropping, newest first, a pair whose normalised difference
  lies within the drop tolerance of the span of the newer ones;
- its sweep counts with what Krylov acceleration promises: the plain sweeps grow with the
  condition number (as n^2), the accelerated ones about as its square root (as n).
"""
import subprocess
import sys

import numpy as np


def correction(u):
    n = len(u)
    h = 1.0 / (n + 1)
    p = np.concatenate(([0.0], u, [0.0]))
    k = lambda v: 1.0 + v * v
    flux = k(0.5 * (p[1:] + p[:-1])) * (p[1:] - p[:-1]) / h
    return 0.3 * (h * h / 2.0) * ((flux[1:] - flux[:-1]) / h + 10.0)


class ANDERSON:
    def __init__(self, m, tolerance):
        self.m, self.tolerance = m, tolerance
        self.pairs = []  # (dX, dF) scaled by |dF|, newest first
        self.last = None  # the correction returned and f of the call before

    def __call__(self, f):
        if self.last is not None:
            # dX is the correction returned: a difference of the areas would lose its last
            # digits to rounding.
            dx, df = self.last[0], f - self.last[1]
            s = np.linalg.norm(df)
            if s > 0.0:
                self.pairs.insert(0, (dx / s, df / s))
            kept = []
            for dx, df in self.pairs:
                if len(kept) == self.m:
                    break
                if kept:
                    basis = np.array([d for _, d in kept]).T
                    fit = np.linalg.lstsq(basis, df, rcond=None)[0]
                    if np.linalg.norm(df - basis @ fit) <= self.tolerance:
                        continue
                kept.append((dx, df))
            self.pairs = kept
        if self.pairs:
            dX = np.array([d for d, _ in self.pairs]).T
            dF = np.array([d for _, d in self.pairs]).T
            c = np.linalg.lstsq(dF, f, rcond=None)[0]
            correction = f - (dX + dF) @ c
        else:
            correction = f.copy()
        self.last = (correction.copy(), f.copy())
        return correction


def listing(program, n, m, tolerance, sweeps, stop):
    out = subprocess.run([program, str(n), str(m), repr(tolerance), str(sweeps), repr(stop), "1"],
                         check=True, capture_output=True, text=True).stdout
    return [np.array([float(v) for v in line.split()]) for line in out.splitlines()]


def count(program, n, m, stop, sweeps=1000000):
    out = subprocess.run([program, str(n), str(m), "0.01", str(sweeps), repr(stop), "0"],
                         check=True, capture_output=True, text=True).stdout
    return int(out)


def reference(n, m, tolerance, sweeps, stop):
    u = np.zeros(n)
    anderson = ANDERSON(m, tolerance)
    rows = []
    for _ in range(sweeps):
        f = correction(u)
        if np.max(np.abs(f)) <= stop:
            break
        u = u + anderson(f)
        rows.append(u)
    return rows


def main():
    program = sys.argv[1]
    failures = 0
    # Sweep by sweep, with the window cutting in (m = 4 over 60 cells) and with room to spare.
    for n, m, tolerance in [(60, 10, 0.01), (60, 4, 0.01), (30, 40, 0.01)]:
        rows = listing(program, n, m, tolerance, 400, 1e-11)
        mine = reference(n, m, tolerance, 400, 1e-11)
        scale = max(np.max(np.abs(r)) for r in mine)
        worst = max(np.max(np.abs(a[2:] - b)) for a, b in zip(rows, mine)) / scale
        same = len(rows) == len(mine)
        print(f"n={n} m={m} tol={tolerance}: {len(rows)} sweeps here, {len(mine)} in the reference, "
              f"largest relative difference {worst:.2e}")
        if not same or worst > 1e-6:
            failures += 1
    # Krylov acceleration against the plain sweeps as the grid is refined.
    plain = [count(program, n, 0, 1e-10) for n in (16, 32, 64)]
    accelerated = [count(program, n, 10, 1e-10) for n in (16, 32, 64)]
    print(f"plain sweeps {plain}, accelerated {accelerated}")
    for k in (1, 2):
        plain_growth = plain[k] / plain[k - 1]
        accelerated_growth = accelerated[k] / accelerated[k - 1]
        if not 3.2 <= plain_growth <= 4.5:
            print(f"plain growth {plain_growth:.2f}, near 4 expected")
            failures += 1
        if not accelerated_growth <= 2.6:
            print(f"accelerated growth {accelerated_growth:.2f}, near 2 expected")
            failures += 1
    if not accelerated[2] * 20 < plain[2]:
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
