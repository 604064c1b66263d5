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
0.1 λ to 10 λ in steps of 0.1 λ, mode 2), its Z21 is Z21/R11 from its
--csv file times R11, the real part of the "Self impedance of dipole 1"
line of its listing (two decimals: a relative error of up to 7e-5), and
both are compared; the difference is given as |ΔZ21|/R11.
The same is done over a perfect ground with both dipoles at 0.25 λ and
at 0.5 λ: by image theory each horizontal dipole then also couples to the
reversed image of the other, side by side at √(d² + 4h²), so
Z21 = Z21(d) - Z21(√(d² + 4h²)), and R11 = R11(free) - R21(2h), with the
free-space R11 = (η/4π)(γ + ln 2π - Ci 2π) = 73.08 Ω.
--check returns status 1 when |ΔZ21|/R11 or the relative difference of
R11 exceeds --tol (default 1e-3) at any of the 100 separations of the
three cases, when a separation is missing, or when the closed form fails
its own verification.  --write-page puts the tables into
docs/validation.md and draws its plots (docs/validation/closed_form_*.svg)
with the suite's plot library; --check-page returns status 1 when the
page's tables, or its plots, are not these.

Writes closed_form.csv in --out (default validation/results).  Takes a few
seconds (about 20 s with the numerical integrals; --quick does three).
Needs numpy, scipy and a build of the programs.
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
import pages  # noqa: E402
import suite  # noqa: E402

ETA = 0.2997925 * 400 * math.pi   # c·μ0 with mcvee's constants
LAM = 1.0
K = 2 * math.pi / LAM
L = 0.5 * LAM


def z21_closed(d, eta=ETA):
    """Closed-form mutual impedance (ohms) of side-by-side half-wave dipoles;
    d a distance, or an array of them."""
    u0 = K * np.asarray(d, dtype=float)
    r = np.hypot(d, L)
    u1, u2 = K * (r + L), K * (r - L)
    si0, ci0 = special.sici(u0)
    si1, ci1 = special.sici(u1)
    si2, ci2 = special.sici(u2)
    c = eta / (4 * math.pi)
    return c * (2 * ci0 - ci1 - ci2) - 1j * c * (2 * si0 - si1 - si2)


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
    """The closed form against the numerical integral and the far limit;
    returns (passed, page block)."""
    ok = True
    lines = []
    print("Closed form against the reaction integral done numerically (ohms):")
    for d in ((0.1, 0.5, 2.0) if quick else (0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0)):
        zc, zn = z21_closed(d), z21_numerical(d)
        err = abs(zc - zn)
        ok &= err < 1e-6
        print(f"  d = {d:5.2f} λ: closed {zc.real:+.8f} {zc.imag:+.8f}j, "
              f"integral {zn.real:+.8f} {zn.imag:+.8f}j, |diff| {err:.1e}")
        lines.append([f"{d:g}", f"{pages.number(zc.real, 6)} {'−' if zc.imag < 0 else '+'} "
                      f"j{abs(zc.imag):.6f}", "below 1e-9" if err < 1e-9 else f"{err:.1e}"])
    print("Closed form against the far limit jη e^{-jkd}/(πkd), relative difference:")
    far = []
    for d in (10.0, 100.0, 1000.0):
        zc, zf = z21_closed(d), z21_far(d)
        rel = abs(zc - zf) / abs(zf)
        print(f"  d = {d:6.0f} λ: {rel:.1e}")
        far.append([f"{d:g}", f"{rel:.1e}"])
    ok &= abs(z21_closed(1000.0) - z21_far(1000.0)) / abs(z21_far(1000.0)) < 1e-3
    # Textbook value for the half-wave pair at 0.5 λ (about -12.5 - j29.9 ohm).
    z = z21_closed(0.5)
    ok &= abs(z - (-12.5 - 29.9j)) < 0.1
    print("  verification " + ("passed" if ok else "FAILED"))
    block = pages.table(["d / λ", "closed form Z21 (Ω)", "abs(closed form − integral) (Ω)"],
                        lines)
    block += "\n\n" + pages.table(["d / λ", "abs(closed form − far limit) / abs(far limit)"],
                                  far)
    return ok, block


def z11_closed_re(eta=ETA):
    """Radiation resistance of the sinusoidal half-wave dipole,
    (η/4π)(γ + ln 2π - Ci 2π)."""
    return eta / (4 * math.pi) * (np.euler_gamma + math.log(2 * math.pi)
                                  - special.sici(2 * math.pi)[1])


def compare(height, args):
    """mcvee's Z21 (and R11) against the closed form, free space (height
    None) or over a perfect ground with both centres at `height`."""
    answers = suite.vee_answers(0.5, 4, 0.01, 0, 0.2997925, args.ns, args.nm,
                                None if height is None else (height, height),
                                [(90, 0.1, 10, 0.1, 2)])
    run = suite.run("mcvee", answers, build=args.build, threads=args.threads)
    r11 = listing.parse_vee(run.listing)["self"][0].real
    # Over ground each dipole sees the image of the other (and its own),
    # side by side as well, with the current reversed: Z21 - Z21(√(d² + 4h²)).
    r11_closed = z11_closed_re()
    if height is not None:
        r11_closed -= z21_closed(2 * height).real
    table = []
    for r in run.sweep(1):
        d = r["separation"]
        zs = complex(r["re_z21_r11"], r["im_z21_r11"]) * r11
        zc = z21_closed(d * LAM)
        if height is not None:
            zc -= z21_closed(math.hypot(d * LAM, 2 * height))
        table.append({"height_lambda": "" if height is None else f"{height:g}",
                      "separation_lambda": round(d, 4), "closed_r21": zc.real,
                      "closed_x21": zc.imag, "suite_r21": zs.real, "suite_x21": zs.imag,
                      "suite_r11": r11, "closed_r11": r11_closed,
                      "suite_z21_over_r11_re": r["re_z21_r11"],
                      "suite_z21_over_r11_im": r["im_z21_r11"],
                      "diff_over_r11": abs(zs - zc) / r11})
    return table, r11, r11_closed


# Rows of the page's tables (all 100 are in closed_form.csv).
PAGE_ROWS = (0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 5.0, 7.0, 10.0)
CASES = ((None, "free space"), (0.25, "ground, h = 0.25 λ"), (0.5, "ground, h = 0.5 λ"))


def page_tables(results, args):
    blocks, summary = {}, []
    for (height, name), (table, r11, r11c) in zip(CASES, results):
        w = max(table, key=lambda t: t["diff_over_r11"])
        summary.append([name, f'{w["diff_over_r11"]:.1e} ({w["separation_lambda"]:g} λ)',
                        f"{r11:.2f} Ω", f"{r11c:.3f} Ω", f"{abs(r11 - r11c) / r11c:.1e}"])
        rows = {t["separation_lambda"]: t for t in table}
        lines = []
        for d in PAGE_ROWS:
            t = rows[d]
            lines.append([f"{d:g}", pages.number(t["suite_r21"]), pages.number(t["suite_x21"]),
                          pages.number(t["closed_r21"]), pages.number(t["closed_x21"]),
                          f'{t["diff_over_r11"]:.1e}'])
        key = "closed-form-free" if height is None else f"closed-form-h{height:g}"
        blocks[key] = pages.table(["d / λ", "mcvee R21 (Ω)", "mcvee X21 (Ω)",
                                   "closed form R21 (Ω)", "closed form X21 (Ω)",
                                   "abs(ΔZ21) / R11"], lines)
    blocks["closed-form-summary"] = pages.table(
        ["case", "largest abs(ΔZ21) / R11", "R11 listed", "R11 closed form", "R11 difference"],
        summary)
    return blocks


def draw_plots(results, args):
    for (height, name), (table, _, _) in zip(CASES, results):
        x = [t["separation_lambda"] for t in table]
        traces = [
            pages.Trace(x, [t["suite_r21"] for t in table], "mcvee R21",
                        f"NS {args.ns}, NM {args.nm}", 2, 1),
            pages.Trace(x, [t["closed_r21"] for t in table], "closed form R21", "Si, Ci", 4, 2),
            pages.Trace(x, [t["suite_x21"] for t in table], "mcvee X21",
                        f"NS {args.ns}, NM {args.nm}", 3, 1),
            pages.Trace(x, [t["closed_x21"] for t in table], "closed form X21", "Si, Ci", 1, 2)]
        where = "in free space" if height is None else f"{height:g} wavelength over ground"
        key = "free" if height is None else f"h{height:g}"
        values = [v for t in traces for v in t.y]
        lo, hi = math.floor(min(values) / 20) * 20, math.ceil(max(values) / 20) * 20
        pages.draw(f"closed_form_{key}", traces, (0, 10, 1), (lo, hi, 20),
                   "Centre separation (wavelengths)", "Mutual impedance (ohm)",
                   f"Half-wave dipoles side by side, {where}",
                   "mcvee against the closed form", folder=args.plots, build=args.build)
    print(f"drew {args.plots}/closed_form_*.svg")


def write_csv(path, everything):
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(everything[0].keys()))
        w.writeheader()
        for t in everything:
            w.writerow({k: (f"{v:.2e}" if k == "diff_over_r11" else f"{v:g}"
                            if k == "separation_lambda" else f"{v:.5f}"
                            if isinstance(v, float) else v) for k, v in t.items()})


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                   "results"))
    ap.add_argument("--build", default=None)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--ns", type=int, default=250)
    ap.add_argument("--nm", type=int, default=50)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol", type=float, default=1e-3)
    ap.add_argument("--quick", action="store_true", help="fewer numerical integrals")
    pages.add_page_options(ap)
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    ok, verification = verify(args.quick)

    results, status = [], 0 if ok else 1
    for height, name in CASES:
        table, r11, r11c = compare(height, args)
        results.append((table, r11, r11c))
        print(f"\nmcvee ({name}; NS = {args.ns}, NM = {args.nm}) against the closed form; "
              f"R11 {r11:.2f} ohm listed, {r11c:.3f} ohm closed form:")
        print(f"{'d/λ':>5} {'closed R21':>11} {'X21':>10} {'mcvee R21':>11} {'X21':>10} "
              f"{'|dZ21|/R11':>11}")
        for t in table:
            d = t["separation_lambda"]
            if d in PAGE_ROWS:
                print(f'{d:5.1f} {t["closed_r21"]:11.4f} {t["closed_x21"]:10.4f} '
                      f'{t["suite_r21"]:11.4f} {t["suite_x21"]:10.4f} '
                      f'{t["diff_over_r11"]:11.2e}')
        w = max(table, key=lambda t: t["diff_over_r11"])
        print(f'Largest |dZ21|/R11 = {w["diff_over_r11"]:.2e} at {w["separation_lambda"]:g} λ '
              f"over {len(table)} separations (tolerance {args.tol:g}); R11 differs by "
              f"{abs(r11 - r11c) / r11c:.1e} of itself")
        if args.check:
            bad = [t for t in table if not t["diff_over_r11"] <= args.tol]
            for t in bad:
                print(f'FAILED: {name}, {t["separation_lambda"]:g} λ: |dZ21|/R11 = '
                      f'{t["diff_over_r11"]:.2e} beyond {args.tol:g}')
            if len(table) != 100:
                print(f"FAILED: {name}: {len(table)} separations, 100 expected")
            if not abs(r11 - r11c) / r11c <= args.tol:
                print(f"FAILED: {name}: R11 {r11:.2f} against {r11c:.3f} ohm")
            if bad or len(table) != 100 or not abs(r11 - r11c) / r11c <= args.tol:
                status = 1
    if args.check:
        print("check " + ("FAILED" if status else f"passed: |dZ21|/R11 and R11 within "
                                                  f"{args.tol:g} everywhere"))
    path = os.path.join(args.out, "closed_form.csv")
    write_csv(path, [t for table, _, _ in results for t in table])
    print(f"wrote {path}")
    blocks = page_tables(results, args)
    if not args.quick:
        blocks["closed-form-verification"] = verification
    status |= pages.plots_step(draw_plots, results, args)
    return status | pages.page_step(blocks, args)


if __name__ == "__main__":
    sys.exit(main())
