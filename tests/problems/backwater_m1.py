#!/usr/bin/env python3
"""Reference M1 backwater curves of the river network's tests.

A rectangular channel 10 m wide, Manning coefficient 0.03, bed slope 0.001, carries a
discharge Q against an outlet depth deeper than the normal depth: the steady water depth
obeys the gradually-varied-flow equation

    dh/dx = (S0 - Sf) / (1 - Fr^2),   Sf = n^2 Q^2 / (A^2 R^(4/3)),   Fr^2 = Q^2 b / (g A^3),

with A = b h and R = A / (b + 2 h). It is integrated upstream from the outlet with scipy's
solve_ivp (rtol 1e-11) and evaluated at the node centres of the cells of each case:

    channel      5 km, 20 m3/s, outlet depth 3.0 m; cells of 50, 25 and 12.5 m (the backwater
                 test)
    confluence   2 km, 5 m3/s, outlet depth 1.2 m; cells of 50 m (the main stem of the Y
                 network whose tributary is closed, and that stem as one reach)

    backwater_m1.py OUTPUT [CASE]          writes the answer file of CASE (channel by default)
    backwater_m1.py --check FILE [CASE]    recomputes it and compares it with FILE (exit 1 on
                                           a difference above 1e-9 m)
"""
import sys

from scipy.integrate import solve_ivp

G = 9.81
B, N, S0 = 10.0, 0.03, 0.001
# Discharge, length, outlet depth and the cell counts of each case.
CASES = {"channel": (20.0, 5000.0, 3.0, (100, 200, 400)), "confluence": (5.0, 2000.0, 1.2, (40,))}


def slope(_x, h, Q):
    a = B * h[0]
    r = a / (B + 2.0 * h[0])
    sf = N * N * Q * Q / (a * a * r ** (4.0 / 3.0))
    fr2 = Q * Q * B / (G * a ** 3)
    return [(S0 - sf) / (1.0 - fr2)]


def answer(case):
    Q, L, H_OUT, cells = CASES[case]
    lines = [f"# cells x depth: M1 curve, Q {Q:g}, b 10, n 0.03, S0 0.001, outlet depth {H_OUT:.1f} at {L:g} m"]
    for n in cells:
        dx = L / n
        xs = [(i + 0.5) * dx for i in range(n)]
        sol = solve_ivp(slope, (L, 0.0), [H_OUT], method="DOP853", rtol=1e-11, atol=1e-13,
                        t_eval=list(reversed(xs)), args=(Q,))
        for x, h in zip(reversed(sol.t), reversed(sol.y[0])):
            lines.append(f"{n} {x:.6f} {h:.15f}")
    return "\n".join(lines) + "\n"


def main(argv):
    case = "channel"
    if len(argv) > 2 and argv[-1] in CASES:
        case, argv = argv[-1], argv[:-1]
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as f:
            committed = [l.split() for l in f if not l.startswith("#")]
        fresh = [l.split() for l in answer(case).splitlines() if not l.startswith("#")]
        if len(committed) != len(fresh):
            print(f"{len(committed)} rows committed, {len(fresh)} computed")
            return 1
        worst = max(abs(float(a[2]) - float(b[2])) for a, b in zip(committed, fresh))
        same_points = all(a[:2] == b[:2] for a, b in zip(committed, fresh))
        print(f"largest depth difference {worst:.3e} m")
        return 0 if same_points and worst <= 1e-9 else 1
    if len(argv) == 2:
        with open(argv[1], "w") as f:
            f.write(answer(case))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
