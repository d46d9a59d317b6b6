#!/usr/bin/env python3
"""Reference outlet hydrograph of the river network's kinematic lateral-inflow test.

A rectangular channel L = 10 km long, b = 50 m wide, Manning coefficient n = 0.035, bed slope
S0 = 0.01, carries Q0 = 10 m3/s from upstream; from t = 0 a lateral inflow spread evenly over
the whole reach brings Qz(t) = 0 -> 40 -> 0 m3/s (a triangle peaking at 1.5 h, ending at 3 h),
q(t) = Qz(t) / L per metre. With a kinematic-wave number S0 L / (h0 F0^2) near 1000 the flood
follows the kinematic wave

    dA/dt + dQ/dx = q(t),   Q(A) = A R^(2/3) S0^(1/2) / n,   R = A / (b + 2 A / b),

whose characteristics run at dx/dt = dQ/dA and carry dA/dt = q(t). The reach starts uniform
at the normal area A0 of Q0 and the upstream end keeps A0, so a characteristic that left the
upstream end at time tau (tau = 0 for those of the initial reach) holds A = A0 + I(t) - I(tau),
I the integral of q. The outlet at time t lies on an initial characteristic while the one from
x = 0 has not reached L; otherwise on the one from the tau that solves
x(t; tau) = L. Characteristics neither cross nor fan out: q depends on time only, so no shock
forms. x(t; tau) is integrated with scipy's solve_ivp (rtol 1e-11) and tau found by brentq.

    kinematic_lateral.py OUTPUT          writes the answer file: t and the outlet Q every 300 s
    kinematic_lateral.py --check FILE    recomputes it and compares it with FILE (exit 1 on a
                                         difference above 1e-7 m3/s)
"""
import sys

from scipy.integrate import solve_ivp
from scipy.optimize import brentq

B, N, S0, L, Q0, PEAK, T_PEAK, T_END = 50.0, 0.035, 0.01, 10000.0, 10.0, 40.0, 5400.0, 10800.0
STEP, DURATION = 300.0, 21600.0


def discharge(a):
    r = a / (B + 2.0 * a / B)
    return a * r ** (2.0 / 3.0) * S0 ** 0.5 / N


def celerity(a):
    d = 1e-6 * a
    return (discharge(a + d) - discharge(a - d)) / (2.0 * d)


def normal_area(q):
    return brentq(lambda a: discharge(a) - q, 1e-6, 1e4, xtol=1e-14, rtol=1e-15)


def lateral_volume(t):
    """Integral of Qz from 0 to t (m3), exact for the triangle."""
    if t <= 0.0:
        return 0.0
    if t <= T_PEAK:
        return 0.5 * PEAK * t * t / T_PEAK
    if t <= T_END:
        rest = T_END - t
        return 0.5 * PEAK * T_END - 0.5 * PEAK * rest * rest / (T_END - T_PEAK)
    return 0.5 * PEAK * T_END


A0 = normal_area(Q0)


def area(t, tau):
    return A0 + (lateral_volume(t) - lateral_volume(tau)) / L


def position(t, tau):
    """Distance run by the characteristic that left x = 0 at tau, at time t >= tau."""
    if t <= tau:
        return 0.0
    sol = solve_ivp(lambda s, x: [celerity(area(s, tau))], (tau, t), [0.0], method="DOP853",
                    rtol=1e-11, atol=1e-9, max_step=60.0)
    return sol.y[0][-1]


def outlet_discharge(t):
    if position(t, 0.0) < L:
        return discharge(area(t, 0.0))
    tau = brentq(lambda s: position(t, s) - L, 0.0, t, xtol=1e-9)
    return discharge(area(t, tau))


def answer():
    lines = ["# t Q: kinematic outlet hydrograph, L 10000, b 50, n 0.035, S0 0.01, Q0 10,"
             " lateral 0 -> 40 -> 0 m3/s over 3 h"]
    k = 0
    while k * STEP <= DURATION + 1e-9:
        t = k * STEP
        lines.append(f"{t:.1f} {outlet_discharge(t):.12f}")
        k += 1
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as f:
            committed = [l.split() for l in f if not l.startswith("#")]
        fresh = [l.split() for l in answer().splitlines() if not l.startswith("#")]
        if len(committed) != len(fresh):
            print(f"{len(committed)} rows committed, {len(fresh)} computed")
            return 1
        worst = max(abs(float(a[1]) - float(b[1])) for a, b in zip(committed, fresh))
        same_times = all(a[0] == b[0] for a, b in zip(committed, fresh))
        print(f"largest discharge difference {worst:.3e} m3/s")
        return 0 if same_times and worst <= 1e-7 else 1
    if len(argv) == 2:
        with open(argv[1], "w") as f:
            f.write(answer())
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
