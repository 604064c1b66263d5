#!/usr/bin/env python3
"""The disc's self-term table against the self-reaction of its rim current,
inside the table and beyond it.

    /usr/bin/python3 validation/disc_table.py [--check] [--write-page]

Method
------
mccirc takes the self conductance G of the disc from its table of Rt
against a/λ (0.06 to 0.30), G = 4 / Rt², by three-point Lagrange
interpolation, and extrapolates from the first or last three rows outside
it.  The table is the self-reaction of the rim current the model uses,
V(φ) = cos φ · φ̂ on the rim of radius a:

    G = Re Y11 = -2 ω ε0 ∮∮ V(s) · Im Gd(R) · V(s') ds ds',
    Im Gd = -(k / 4π) [(j0(kR) - j1(kR) / kR) I + j2(kR) R̂R̂],

(j_n the spherical Bessel functions; Im Gd tends to -(k/6π) I as R → 0, so
the integrand is smooth and periodic and the trapezoidal rule over φ and
φ' converges fast).  Here it is integrated in double precision with numpy
and scipy, with 128 and 256 points per rim (their difference is printed),
and set beside the table's value: inside the table they agree to 0.1 %;
outside, the extrapolation drifts, and the coupling mccirc lists moves by
about -20 log10(G_table / G) dB (for weak coupling the coupling goes as
|Y21|² / (4 G²), and Y21 does not depend on G).

--check returns status 1 when a row inside the table differs by more than
0.2 %.  --write-page puts the table into docs/validation.md; --check-page
returns status 1 when the page's table is not this one.  Takes a second.
Needs numpy and scipy.
"""
import argparse
import math
import os
import sys

import numpy as np
from scipy.special import spherical_jn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402

# The disc's table: a/λ against Rt.
X = [0.06, 0.07, 0.08, 0.09, 0.10, 0.11, 0.12, 0.13, 0.14, 0.15, 0.16, 0.17, 0.18, 0.19, 0.20,
     0.21, 0.22, 0.23, 0.24, 0.25, 0.26, 0.27, 0.28, 0.29, 0.30]
RT = [103.56, 89.684, 79.408, 71.539, 65.358, 60.408, 56.386, 53.081, 50.343, 48.061, 46.154,
      44.557, 43.22, 42.103, 41.173, 40.401, 39.762, 39.234, 38.794, 38.421, 38.093, 37.789,
      37.487, 37.163, 36.796]

ROWS = (0.03, 0.04, 0.05, 0.06, 0.10, 0.15, 0.20, 0.25, 0.30, 0.32, 0.35, 0.40)


def table_rt(x):
    """Rt at a/λ = x: three-point Lagrange through the row below x and the
    two above it, the first or last three rows outside the table."""
    n = len(X)
    if x < X[1]:
        k0 = 0
    elif x > X[n - 2]:
        k0 = n - 3
    else:
        k0 = next((i for i in range(1, n - 1) if x < X[i]), n - 2) - 1
    xs, ys = X[k0:k0 + 3], RT[k0:k0 + 3]
    total = 0.0
    for j in range(3):
        term = ys[j]
        for m in range(3):
            if m != j:
                term *= (x - xs[m]) / (xs[j] - xs[m])
        total += term
    return total


def rim_conductance(a, n):
    """Re Y11 (S) of the rim current on a disc of radius a wavelengths,
    n points per rim, at λ = 1 m."""
    k = 2 * math.pi
    omega_eps0 = 2 * math.pi * 0.2997925 * 0.008854185   # f in GHz, ε0 in nF/m
    phi = np.arange(n) * 2 * math.pi / n
    P = np.stack([a * np.cos(phi), a * np.sin(phi), np.zeros(n)], 1)
    V = np.stack([-np.sin(phi) * np.cos(phi), np.cos(phi) ** 2, np.zeros(n)], 1)
    d = P[:, None, :] - P[None, :, :]
    R = np.linalg.norm(d, axis=2)
    kR = k * R
    same = kR < 1e-12
    safe = np.where(same, 1.0, kR)
    t = np.where(same, 2.0 / 3.0, spherical_jn(0, safe) - spherical_jn(1, safe) / safe)
    j2 = np.where(same, 0.0, spherical_jn(2, safe))
    unit = d / np.where(same, 1.0, R)[..., None]
    vv = V @ V.T
    vr = np.einsum("ic,ijc->ij", V, unit) * np.einsum("jc,ijc->ij", V, unit)
    im_gd = -(k / (4 * math.pi)) * (t * vv + j2 * vr)
    ds = 2 * math.pi * a / n
    return -2 * omega_eps0 * im_gd.sum() * ds * ds


def self_check():
    # Inside the table the interpolation returns the rows themselves.
    assert all(abs(table_rt(x) - rt) < 1e-9 for x, rt in zip(X, RT))
    # A small rim radiates as a short magnetic dipole of moment
    # ∮ V ds = (0, π a, 0): G = 2 ω ε0 (k / 6π) (π a)², so G grows as a².
    k, omega_eps0 = 2 * math.pi, 2 * math.pi * 0.2997925 * 0.008854185
    a = 0.002
    want = 2 * omega_eps0 * k / (6 * math.pi) * (math.pi * a) ** 2
    assert abs(rim_conductance(a, 64) / want - 1) < 1e-3, rim_conductance(a, 64) / want


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--out", default=None, help="unused; for the test runner")
    ap.add_argument("--build", default=None, help="unused; for the test runner")
    ap.add_argument("--threads", default=None, help="unused; for the test runner")
    pages.add_page_options(ap)
    args = ap.parse_args(argv)
    self_check()
    lines, status = [], 0
    print(f"{'a/λ':>5} {'table G (S)':>12} {'rim G (S)':>12} {'128 vs 256':>10} "
          f"{'table/rim - 1':>13} {'coupling moves':>14}")
    for x in ROWS:
        g_table = 4.0 / table_rt(x) ** 2
        g, g_coarse = rim_conductance(x, 256), rim_conductance(x, 128)
        rel = g_table / g - 1
        moves = -20 * math.log10(g_table / g)
        inside = X[0] - 1e-9 <= x <= X[-1] + 1e-9
        print(f"{x:5.2f} {g_table:12.4e} {g:12.4e} {abs(g_coarse / g - 1):10.1e} {rel:+13.4f} "
              f"{moves:+14.3f}" + ("" if inside else "  extrapolated"))
        if args.check and inside and not abs(rel) <= 2e-3:
            print(f"FAILED: a/λ = {x}: the table's G differs from the rim's by {rel:+.4f}")
            status = 1
        lines.append([f"{x:.2f}", "table" if inside else "extrapolated",
                      f"{g_table * 1e3:.4f}", f"{g * 1e3:.4f}", pages.signed(100 * rel, 2) + " %",
                      pages.signed(moves, 2) + " dB"])
    block = pages.table(["a / λ", "Rt from", "table G (mS)", "rim current G (mS)",
                         "table − rim", "coupling moves by"], lines,
                        ["r", "l", "r", "r", "r", "r"])
    print("\n" + block)
    if args.check:
        print("check " + ("FAILED" if status else "passed: the table is the rim's G to 0.2 %"))
    return status | pages.page_step({"disc-table": block}, args)


if __name__ == "__main__":
    sys.exit(main())
