#!/usr/bin/env python3
"""mcvee against the closed form of the mutual impedance of two parallel
side-by-side half-wave dipoles.

    /usr/bin/python3 validation/closed_form.py [--out DIR] [--check] [--tol 1e-3]

Method
------
With the current of each dipole the sinusoid I(z) = I0 sin(k(L/2 - |z|))
of a thin wire (the model mcvee uses), the induced-EMF mutual impedance of
two parallel half-wave dipoles side by side at distance d has the closed
form (Si, Ci: sine and cosine integrals, scipy.special.sici)

    R21 =  (η/4π) [2 Ci(u0) - Ci(u1) - Ci(u2)]
    X21 = -(η/4π) [2 Si(u0) - Si(u1) - Si(u2)]
    u0 = k d,  u1 = k(√(d² + L²) + L),  u2 = k(√(d² + L²) - L),

L = λ/2, k = 2π/λ, and η = 0.2997925 · 400π Ω = 376.7303 Ω, the value
mcvee's constants give (c μ0).  With η = 376.73 Ω instead, Z21 changes by
a factor 1 - 8e-7: nothing at the precision of the listing.

The formula is not taken on trust: before the comparison it is checked
against
  1. the reaction integral done numerically in double precision,
     Z21 = -(1/I1 I2) ∫∫ I1(z) I2(z') E_z(z - z'; d) dz' dz, with the
     exact field E_z of a z-directed current element (near-field terms
     included) and scipy.integrate.dblquad, at several distances;
  2. the far-apart limit Z21 → j η e^{-jkd} / (π k d), from the far field
     of one dipole broadside (E_θ = jη I0 e^{-jkr}/(2π r), E_z = -E_θ
     there) and ∫ I1 dz = 2 I0/k.

Then mcvee is run (length 0.5 m, units code 4, diameter 0.01, tilt 0,
0.2997925 GHz, NS = 250, NM = 50, no ground, one radial line at 90° from
0.1 λ to 10 λ in steps of 0.1 λ, mode 2), its Z21 is the listed
Z21/R11 times R11, the real part of its "Self impedance of dipole 1"
line, and both are compared; the difference is given as |ΔZ21|/R11.
The same is done over a perfect ground with both dipoles at 0.25 λ and
at 0.5 λ: by image theory each horizontal dipole then also couples to the
reversed image of the other, side by side at √(d² + 4h²), so
Z21 = Z21(d) - Z21(√(d² + 4h²)), and R11 = R11(free) - R21(2h), with the
free-space R11 = (η/4π)(γ + ln 2π - Ci 2π) = 73.08 Ω.
--check returns status 1 when |ΔZ21|/R11 or the relative difference of
R11 exceeds --tol (default 1e-3).

Writes closed_form.csv in --out (default validation/results).  Takes a few
seconds (about 20 s with the numerical integrals).  Needs numpy, scipy and
a build of the programs.
"""
import argparse
import csv
import math
import os
import sys

import numpy as np
from scipy import integrate, special

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing  # noqa: E402
import suite  # noqa: E402

ETA = 0.2997925 * 400 * math.pi   # c·μ0 with mcvee's constants
LAM = 1.0
K = 2 * math.pi / LAM
L = 0.5 * LAM


def z21_closed(d, eta=ETA):
    """Closed-form mutual impedance (ohms) of side-by-side half-wave dipoles."""
    u0 = K * d
    r = math.hypot(d, L)
    u1, u2 = K * (r + L), K * (r - L)
    si0, ci0 = special.sici(u0)
    si1, ci1 = special.sici(u1)
    si2, ci2 = special.sici(u2)
    c = eta / (4 * math.pi)
    return complex(c * (2 * ci0 - ci1 - ci2), -c * (2 * si0 - si1 - si2))


def _ez_kernel(dz, d):
    """E_z at axial offset dz, radial distance d, of a unit current element
    along z:  E_z = (1/jωε) (k² g + ∂²g/∂z²), g = e^{-jkR}/(4πR)."""
    R = math.sqrt(d * d + dz * dz)
    c2 = (dz / R) ** 2
    a = 1j * K + 1 / R
    g = np.exp(-1j * K * R) / (4 * math.pi * R)
    return (-1j * ETA / K) * g * (K * K + (a * a + 1 / R ** 2) * c2 - a * (1 - c2) / R)


def _current(z):
    return math.sin(K * (L / 2 - abs(z)))


def z21_numerical(d):
    """The reaction double integral, in double precision."""
    def part(fn):
        val, err = integrate.dblquad(
            lambda zs, z: fn(_current(z) * _current(zs) * _ez_kernel(z - zs, d)),
            -L / 2, L / 2, -L / 2, L / 2, epsabs=1e-11, epsrel=1e-11)
        return val
    i0 = _current(0.0) ** 2
    return -complex(part(lambda v: v.real), part(lambda v: v.imag)) / i0


def z21_far(d):
    return 1j * ETA * np.exp(-1j * K * d) / (math.pi * K * d)


def verify(quick=False):
    """The closed form against the numerical integral and the far limit."""
    ok = True
    print("Closed form against the reaction integral done numerically (ohms):")
    for d in ((0.1, 0.5, 2.0) if quick else (0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0)):
        zc, zn = z21_closed(d), z21_numerical(d)
        err = abs(zc - zn)
        ok &= err < 1e-6
        print(f"  d = {d:5.2f} λ: closed {zc.real:+.8f} {zc.imag:+.8f}j, "
              f"integral {zn.real:+.8f} {zn.imag:+.8f}j, |diff| {err:.1e}")
    print("Closed form against the far limit jη e^{-jkd}/(πkd), relative difference:")
    for d in (10.0, 100.0, 1000.0):
        zc, zf = z21_closed(d), z21_far(d)
        rel = abs(zc - zf) / abs(zf)
        print(f"  d = {d:6.0f} λ: {rel:.1e}")
    ok &= abs(z21_closed(1000.0) - z21_far(1000.0)) / abs(z21_far(1000.0)) < 1e-3
    # Textbook value for the half-wave pair at 0.5 λ (about -12.5 - j29.9 ohm).
    z = z21_closed(0.5)
    ok &= abs(z - (-12.5 - 29.9j)) < 0.1
    print("  verification " + ("passed" if ok else "FAILED"))
    return ok


def compare(heights, args):
    """mcvee's Z21 (and R11) against the closed form, free space (height
    None) or over a perfect ground with both centres at `height`."""
    answers = suite.vee_answers(0.5, 4, 0.01, 0, 0.2997925, args.ns, args.nm,
                                None if heights is None else (heights, heights),
                                [(90, 0.1, 10, 0.1, 2)])
    parsed = listing.parse_vee(suite.run("mcvee", answers, build=args.build, cpus=args.cpus)[0])
    r11 = parsed["self"][0].real
    # Over ground each dipole sees the image of the other (and its own),
    # side by side as well, with the current reversed: Z21 - Z21(√(d² + 4h²)).
    r11_closed = z11_closed_re()
    if heights is not None:
        r11_closed -= z21_closed(2 * heights).real
    table, worst = [], (0.0, None)
    for r in parsed["radial_lines"][0]["rows"]:
        d = r["sep"]
        zs = complex(r["z21_re"], r["z21_im"]) * r11
        zc = z21_closed(d * LAM)
        if heights is not None:
            zc -= z21_closed(math.hypot(d * LAM, 2 * heights))
        diff = abs(zs - zc) / r11
        table.append({"height_lambda": "" if heights is None else f"{heights:g}",
                      "separation_lambda": f"{d:.1f}", "closed_r21": f"{zc.real:.5f}",
                      "closed_x21": f"{zc.imag:.5f}", "suite_r21": f"{zs.real:.5f}",
                      "suite_x21": f"{zs.imag:.5f}", "suite_r11": f"{r11:.2f}",
                      "closed_r11": f"{r11_closed:.3f}",
                      "suite_z21_over_r11_re": f'{r["z21_re"]:.5f}',
                      "suite_z21_over_r11_im": f'{r["z21_im"]:.5f}',
                      "diff_over_r11": f"{diff:.2e}"})
        if diff > worst[0]:
            worst = (diff, d)
    return table, worst, r11, r11_closed


def z11_closed_re(eta=ETA):
    """Radiation resistance of the sinusoidal half-wave dipole,
    (η/4π)(γ + ln 2π - Ci 2π)."""
    return eta / (4 * math.pi) * (np.euler_gamma + math.log(2 * math.pi)
                                  - special.sici(2 * math.pi)[1])


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                   "results"))
    ap.add_argument("--build", default=None)
    ap.add_argument("--cpus", type=int, default=6)
    ap.add_argument("--ns", type=int, default=250)
    ap.add_argument("--nm", type=int, default=50)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol", type=float, default=1e-3)
    ap.add_argument("--quick", action="store_true", help="fewer numerical integrals")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    ok = verify(args.quick)

    everything, status = [], 0 if ok else 1
    for heights in (None, 0.25, 0.5):
        table, worst, r11, r11c = compare(heights, args)
        everything += table
        where = "free space" if heights is None else f"over ground, both at {heights:g} λ"
        print(f"\nmcvee ({where}; NS = {args.ns}, NM = {args.nm}) against the closed form; "
              f"R11 {r11:.2f} ohm listed, {r11c:.3f} ohm closed form:")
        print(f"{'d/λ':>5} {'closed R21':>11} {'X21':>10} {'mcvee R21':>11} {'X21':>10} "
              f"{'|dZ21|/R11':>11}")
        for t in table:
            d = float(t["separation_lambda"])
            if (heights is None and d <= 1.0) or abs(d - round(d)) < 1e-9 or d in (0.1, 0.5):
                print(f'{d:5.1f} {float(t["closed_r21"]):11.4f} {float(t["closed_x21"]):10.4f} '
                      f'{float(t["suite_r21"]):11.4f} {float(t["suite_x21"]):10.4f} '
                      f'{float(t["diff_over_r11"]):11.2e}')
        print(f"Largest |dZ21|/R11 = {worst[0]:.2e} at {worst[1]:g} λ over {len(table)} "
              f"separations (tolerance {args.tol:g}); R11 differs by "
              f"{abs(r11 - r11c) / r11c:.1e} of itself")
        if args.check and (worst[0] > args.tol or len(table) != 100
                           or abs(r11 - r11c) / r11c > args.tol):
            status = 1
    path = os.path.join(args.out, "closed_form.csv")
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(everything[0].keys()))
        w.writeheader()
        w.writerows(everything)
    print(f"wrote {path}")
    return status


if __name__ == "__main__":
    sys.exit(main())
