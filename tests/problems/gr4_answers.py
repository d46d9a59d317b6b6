#!/usr/bin/env python3
"""Writes the GR4 answer files of gr4_test.cpp from the published equations.

GR4J: Perrin, Michel and Andreassian (2003), "Improvement of a parsimonious model for
streamflow simulation", Journal of Hydrology 279, 275-289; GR4H: the same structure on hourly
steps with the S-curve exponent 1.25 and the percolation constant 21/4. Everything here is in
double precision and in depths of the step (mm); the stores start empty.

Run once: python3 gr4_answers.py  (writes gr4_daily_answers.txt and gr4_hourly_answers.txt).
"""
import math


def s_curves(x4, exponent):
    def sh1(t):
        if t <= 0:
            return 0.0
        return (t / x4) ** exponent if t < x4 else 1.0

    def sh2(t):
        if t <= 0:
            return 0.0
        if t <= x4:
            return 0.5 * (t / x4) ** exponent
        if t < 2 * x4:
            return 1.0 - 0.5 * (2 - t / x4) ** exponent
        return 1.0

    n1 = int(math.ceil(x4))
    n2 = int(math.ceil(2 * x4))
    uh1 = [sh1(j) - sh1(j - 1) for j in range(1, n1 + 1)]
    uh2 = [sh2(j) - sh2(j - 1) for j in range(1, n2 + 1)]
    return uh1, uh2


def run(p, e, x1, x2, x3, x4, exponent, percolation_constant):
    uh1, uh2 = s_curves(x4, exponent)
    s = 0.0
    r = 0.0
    q9_in = []
    q1_in = []
    rows = []
    for t in range(len(p)):
        pn = max(p[t] - e[t], 0.0)
        en = max(e[t] - p[t], 0.0)
        ps = x1 * (1 - (s / x1) ** 2) * math.tanh(pn / x1) / (1 + s / x1 * math.tanh(pn / x1))
        es = s * (2 - s / x1) * math.tanh(en / x1) / (1 + (1 - s / x1) * math.tanh(en / x1))
        s = s - es + ps
        perc = s * (1 - (1 + (s / (percolation_constant * x1)) ** 4) ** -0.25)
        s -= perc
        pr = perc + (pn - ps)
        q9_in.append(0.9 * pr)
        q1_in.append(0.1 * pr)
        q9 = sum(q9_in[t - k] * uh1[k] for k in range(len(uh1)) if t - k >= 0)
        q1 = sum(q1_in[t - k] * uh2[k] for k in range(len(uh2)) if t - k >= 0)
        f = x2 * (r / x3) ** 3.5
        r = max(0.0, r + q9 + f)
        qr = r * (1 - (1 + (r / x3) ** 4) ** -0.25)
        r -= qr
        qd = max(0.0, q1 + f)
        rows.append((t + 1, s, r, qr + qd))
    return rows


def write(name, title, rows):
    with open(name, "w") as out:
        out.write("# " + title + "\n")
        out.write("# step, production store S (mm), routing store R (mm), outflow Q (mm per step)\n")
        for step, s, r, q in rows:
            out.write("%d %.15e %.15e %.15e\n" % (step, s, r, q))


if __name__ == "__main__":
    daily_p = [0.0, 12.5, 40.0, 3.0, 0.0, 0.0, 25.0, 8.0, 0.0, 0.0]
    daily_e = [3.0, 2.0, 0.5, 1.0, 4.0, 5.0, 1.5, 2.0, 3.5, 4.0]
    write("gr4_daily_answers.txt",
          "GR4J, 10 days: X1 350 mm, X2 -1.5 mm, X3 90 mm, X4 2.5 d; P " +
          " ".join("%g" % v for v in daily_p) + " mm/d; E " + " ".join("%g" % v for v in daily_e) +
          " mm/d",
          run(daily_p, daily_e, 350.0, -1.5, 90.0, 2.5, 2.5, 9.0 / 4.0))

    hourly_p = [0.0] * 48
    for hour, depth in {3: 2.0, 4: 6.5, 5: 11.0, 6: 4.0, 7: 1.5, 20: 3.0, 21: 8.0, 22: 2.5}.items():
        hourly_p[hour] = depth
    hourly_e = [0.05 + 0.15 * max(0.0, math.sin(math.pi * ((h % 24) - 6) / 12)) for h in range(48)]
    write("gr4_hourly_answers.txt",
          "GR4H, 48 hours: X1 300 mm, X2 0.4 mm, X3 60 mm, X4 20 h; P 2, 6.5, 11, 4, 1.5 mm/h at "
          "hours 4 to 8 and 3, 8, 2.5 mm/h at hours 21 to 23, else 0; E 0.05 + 0.15 max(0, "
          "sin(pi ((h - 1) mod 24 - 6) / 12)) mm/h at hour h",
          run(hourly_p, hourly_e, 300.0, 0.4, 60.0, 20.0, 1.25, 21.0 / 4.0))
