#!/usr/bin/env python3
"""The steady-state driver's use of the accelerator against Anderson acceleration in numpy.

steady_map_listing (first argument) serves the driver's own pseudo-time map g of the backwater
channel of its benchmark: the wetted areas of the computed nodes before a step, to those after
it. On that map this script iterates
- plainly, x <- g(x), and
- with the Anderson acceleration of the accelerator's reference (nka_anderson_reference.py),
  at most 10 difference pairs, drop tolerance 0.01, the new area kept above half the old one,
each until the largest |correction| / time step is at most 1e-8, and checks that each takes the
pseudo-time steps of the driver's first pass (its whole count less the one step of the final
pass that starts from the converged state).

It then prints what Krylov acceleration can give on this map at best: about the steady state,
g is tridiagonal, and the least residual over the Krylov space of each degree (GMRES) stays
above the tolerance until the degree reaches the node count.
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "numerics", "nka"))
from nka_anderson_reference import ANDERSON  # noqa: E402

TOLERANCE = 1e-8


class SERVED_MAP:
    def __init__(self, program):
        self.process = subprocess.Popen([program, "map"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.n = int(self.process.stdout.readline())
        self.start = self.read(self.n)

    def read(self, count):
        return np.array([float(self.process.stdout.readline()) for _ in range(count)])

    def __call__(self, x):
        self.process.stdin.write("x " + " ".join(repr(float(v)) for v in x) + "\n")
        self.process.stdin.flush()
        dt = float(self.process.stdout.readline())
        return dt, self.read(self.n)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def iterate(g, x, anderson=None, tolerance=TOLERANCE, limit=5000):
    for k in range(1, limit + 1):
        dt, gx = g(x)
        f = gx - x
        if anderson is not None:
            f = anderson(f)
            x = np.maximum(x + f, 0.5 * x)
        else:
            x = gx
        if not np.max(np.abs(f)) / dt > tolerance:
            return k, x, dt
    return None, x, dt


def driver_steps(program, accelerator):
    out = subprocess.run([program, "driver", str(accelerator)], check=True, capture_output=True, text=True)
    return int(out.stdout)


def krylov_floor(g, start, steady, dt):
    """The least 2-norm residual over x0 + K_k(M, r0), M = J - I, for k = n - 1."""
    n = len(steady)
    _, g_steady = g(steady)
    jacobian = np.zeros((n, n))
    for j in range(n):
        h = 1e-6 * steady[j]
        x = steady.copy()
        x[j] += h
        step, gx = g(x)
        # g = x - dt R(x): the change scaled to the time step of the steady state.
        jacobian[:, j] = ((gx - x) * dt / step - (g_steady - steady)) / h
    m = jacobian
    bandwidth = max(abs(i - j) for i, j in zip(*np.nonzero(np.abs(m) > 1e-12 * np.abs(m).max())))
    r0 = m @ (start - steady)
    k = n - 1
    basis = np.zeros((n, k + 1))
    hessenberg = np.zeros((k + 1, k))
    basis[:, 0] = r0 / np.linalg.norm(r0)
    for j in range(k):
        w = m @ basis[:, j]
        for _ in range(2):
            c = basis[:, :j + 1].T @ w
            hessenberg[:j + 1, j] += c
            w -= basis[:, :j + 1] @ c
        hessenberg[j + 1, j] = np.linalg.norm(w)
        basis[:, j + 1] = w / hessenberg[j + 1, j]
    rhs = np.zeros(k + 1)
    rhs[0] = np.linalg.norm(r0)
    y = np.linalg.lstsq(hessenberg, rhs, rcond=None)[0]
    residual = np.linalg.norm(rhs - hessenberg @ y)
    return bandwidth, residual / np.sqrt(n) / dt


def main():
    program = sys.argv[1]
    failures = 0
    with_accelerator = driver_steps(program, 1)
    without = driver_steps(program, 0)
    g = SERVED_MAP(program)
    plain, _, _ = iterate(g, g.start)
    accelerated, _, _ = iterate(g, g.start, ANDERSON(10, 0.01))
    print(f"driver: {with_accelerator} steps accelerated, {without} plain; the map here: "
          f"{accelerated} accelerated, {plain} plain (the driver's final pass adds one step)")
    if plain != without - 1 or accelerated != with_accelerator - 1:
        failures += 1
    _, steady, dt = iterate(g, g.start, tolerance=1e-13)
    bandwidth, floor = krylov_floor(g, g.start, steady, dt)
    g.close()
    print(f"about the steady state the map couples nodes {bandwidth} apart; after {g.n - 1} "
          f"Krylov steps the least residual is still {floor:.2e} per node and second "
          f"(tolerance {TOLERANCE}): no accelerated count below {g.n} of {plain} plain steps, "
          f"a ratio of {g.n / plain:.3f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
