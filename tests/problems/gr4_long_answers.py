#!/usr/bin/env python3
"""Writes gr4_long_answers.txt: long GR4J and GR4H runs from the published equations.

The equations are those of gr4_answers.py (Perrin, Michel and Andreassian 2003, and the hourly
form with the S-curve exponent 1.25 and the percolation constant 21/4), with one difference:
tanh(Pn/X1) and tanh(En/X1) are taken in single precision, as the model takes them: the quotient
rounded to a 32-bit float and the C library's own 32-bit tanhf (which differs from the rounded
double tanh by one unit in the last place for about a quarter of the arguments), so that ten or
a hundred years of steps can be compared closely.

The forcing is made by integer arithmetic and plain sums that any language repeats bit for bit:
a 64-bit linear congruential generator u(k) in [0, 1) (multiplier 6364136223846793005,
increment 1442695040888963407, u = top 53 bits / 2^53), a wet step when u < wet, its depth
4 mean u'^3, and an evaporation that rises and falls linearly over the year (or the day).

Each case is written as a line "case NAME DT X1 X2 X3 X4 FORCING SEED STEPS", the whole-run
sums "sums P AE EXCHANGE Q" (rain, actual evaporation Es + min(P, E), exchange moved by both
branches, outflow, all in mm), then "row STEP S R Q" at every 100th step and at the last.

Run once: python3 gr4_long_answers.py  (writes gr4_long_answers.txt beside it).
"""
import ctypes
import ctypes.util
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gr4_answers import s_curves  # noqa: E402  the unit hydrographs of the same equations

MASK = (1 << 64) - 1


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


_libm = ctypes.CDLL(ctypes.util.find_library("m"))
_libm.tanhf.restype = ctypes.c_float
_libm.tanhf.argtypes = [ctypes.c_float]


def tanh32(v):
    return float(_libm.tanhf(f32(v)))


class Draws:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return (self.state >> 11) / 9007199254740992.0


def triangle(phase):
    # 0 at the period's start and end, 1 at its middle.
    return 1.0 - abs(2.0 * phase - 1.0)


def forcing(kind, dt, steps, seed):
    """Rain and potential evaporation depths (mm per step) of each step."""
    draws = Draws(seed)
    p = []
    e = []
    daily = dt == 24
    period = 365 if daily else 24
    wet, mean = (0.35, 12.0) if daily else (0.08, 3.0)
    e_low, e_high = (0.5, 5.0) if daily else (0.0, 0.4)
    for k in range(steps):
        u1 = draws.next()
        u2 = draws.next()
        rain = 4.0 * mean * u2 * u2 * u2 if u1 < wet else 0.0
        pe = e_low + (e_high - e_low) * triangle((k % period) / period)
        if kind == "dry_spells" and (k % 1500) >= 1100:
            rain = 0.0  # 400 days (or hours) without rain in every 1500
        elif kind == "zero_pe":
            pe = 0.0
        elif kind == "storm":
            rain = 1000.0 if k == 30 else 0.0
        p.append(rain)
        e.append(pe)
    return p, e


def run(p, e, x1, x2, x3, x4, exponent, percolation_constant):
    uh1, uh2 = s_curves(x4, exponent)
    s = 0.0
    r = 0.0
    q9_in = []
    q1_in = []
    rows = []
    sums = [0.0, 0.0, 0.0, 0.0]
    for t in range(len(p)):
        pn = max(p[t] - e[t], 0.0)
        en = max(e[t] - p[t], 0.0)
        t1 = tanh32(pn / x1)
        t2 = tanh32(en / x1)
        ps = x1 * (1 - (s / x1) ** 2) * t1 / (1 + s / x1 * t1)
        es = s * (2 - s / x1) * t2 / (1 + (1 - s / x1) * t2)
        s = s - es + ps
        perc = s * (1 - (1 + (s / (percolation_constant * x1)) ** 4) ** -0.25)
        s -= perc
        pr = perc + (pn - ps)
        q9_in.append(0.9 * pr)
        q1_in.append(0.1 * pr)
        q9 = sum(q9_in[t - k] * uh1[k] for k in range(len(uh1)) if t - k >= 0)
        q1 = sum(q1_in[t - k] * uh2[k] for k in range(len(uh2)) if t - k >= 0)
        f = x2 * (r / x3) ** 3.5
        r_in = r
        r = max(0.0, r + q9 + f)
        qr = r * (1 - (1 + (r / x3) ** 4) ** -0.25)
        r -= qr
        qd = max(0.0, q1 + f)
        q = qr + qd
        sums[0] += p[t]
        sums[1] += es + min(p[t], e[t])
        sums[2] += (r + qr - r_in - q9) + (qd - q1)
        sums[3] += q
        rows.append((t + 1, s, r, q))
    return sums, rows


# name, dt (h), X1, X2, X3, X4 (steps), forcing, seed, steps
CASES = [
    ("daily_mid_10y", 24, 350.0, 0.0, 90.0, 1.7, "seasonal", 11, 3650),
    ("daily_small_gain_10y", 24, 100.0, 3.0, 20.0, 1.1, "seasonal", 12, 3650),
    ("daily_large_loss_10y", 24, 1200.0, -5.0, 300.0, 2.9, "seasonal", 13, 3650),
    ("daily_dry_spells_30y", 24, 250.0, -2.0, 60.0, 2.2, "dry_spells", 14, 10950),
    ("daily_zero_pe_10y", 24, 500.0, 0.5, 150.0, 4.5, "zero_pe", 15, 3650),
    ("daily_storm_3y", 24, 350.0, -1.0, 90.0, 2.5, "storm", 16, 1095),
    ("daily_small_storm_3y", 24, 100.0, 3.0, 20.0, 1.1, "storm", 17, 1095),
    ("daily_mid_100y", 24, 600.0, -0.5, 120.0, 3.3, "seasonal", 18, 36500),
    ("hourly_mid_2y", 1, 300.0, 0.4, 60.0, 20.0, "seasonal", 21, 17520),
    ("hourly_small_loss_1y", 1, 100.0, -5.0, 20.0, 1.5, "dry_spells", 22, 8760),
    ("hourly_large_gain_1y", 1, 1200.0, 3.0, 300.0, 60.0, "zero_pe", 23, 8760),
    ("hourly_storm_1y", 1, 200.0, -1.0, 40.0, 12.0, "storm", 24, 8760),
]

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "gr4_long_answers.txt"), "w") as out:
    out.write("# Written by gr4_long_answers.py; see its text for the equations and forcings.\n")
    for name, dt, x1, x2, x3, x4, kind, seed, steps in CASES:
        p, e = forcing(kind, dt, steps, seed)
        exponent, constant = (2.5, 9.0 / 4.0) if dt == 24 else (1.25, 21.0 / 4.0)
        sums, rows = run(p, e, x1, x2, x3, x4, exponent, constant)
        out.write("case %s %d %r %r %r %r %s %d %d\n" % (name, dt, x1, x2, x3, x4, kind, seed,
                                                        steps))
        out.write("sums %.17e %.17e %.17e %.17e\n" % tuple(sums))
        for step, s, r, q in rows:
            if step % 100 == 0 or step == steps:
                out.write("row %d %.17e %.17e %.17e\n" % (step, s, r, q))
