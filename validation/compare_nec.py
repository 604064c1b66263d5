#!/usr/bin/env python3
"""mcvee against NEC-2: coupling of two dipoles, straight, Vee and over ground.

    /usr/bin/python3 validation/compare_nec.py [--out DIR] [--nec DIR] [--run-nec]
                                               [--ns 250] [--nm 50] [--check]

Method
------
For every case of nec_dipoles.py (straight half-wave dipoles, Vees with
the arms tilted down by 30° and 45°, straight dipoles at 0.25 λ and 0.5 λ
over a perfect ground; each in the H plane, radial line at 90°, and the E
plane, radial line at 0°) mcvee is run from a parameter file: length 0.5
in metres (units code 4), diameter 0.01, the tilt, 0.2997925 GHz (λ = 1 m),
NS points per arm in the self integrals and NM in the mutual ones, the
heights over ground, then one listed radial line per plane with the
separations in wavelengths (mode 2) and no plots.  The coupling column of
mcvee.out is set beside the coupling NEC-2 gives for the same two-port
definition (ports terminated in the conjugates of their self impedances,
see nec_dipoles.py).  The NEC tables are read from --nec (default
validation/results, made by nec_dipoles.py; --run-nec makes them first).

The two sides model the wire differently (mcvee: an assumed sinusoidal
current and the induced-EMF reaction; NEC: the solved current of a wire of
radius 0.005 λ), so they agree only as well as the sinusoid holds; the
coupling, a ratio, is far less sensitive to that than Z21 or R11 alone
(NEC's R11 is near 100 Ω, the sinusoid's 73 Ω).  The columns of Z21/R11
are written for a look, not compared.

--check returns status 1 when a coupling differs by more than --tol-h
in the H plane or --tol-e in the E plane, for the families named by
--check-families (default: all).  The defaults, 0.15 dB and 0.75 dB, are
the differences the sinusoidal current itself makes at this wire radius
(up to 0.10 dB and 0.66 dB from 0.25 λ to 3 λ; --investigate shows they
shrink as NEC's wire gets thinner) with a margin: they catch a broken
model, not a small drift.  For small drifts compare with the closed form
(closed_form.py), which holds mcvee to 1e-3.

--suite-convergence also runs mcvee with 2 NS and 2 NM and reports the
largest change.  --investigate runs NEC with thinner wires (its current
then tends to the sinusoid mcvee assumes) and compares the far H plane with
the broadside directivity of one dipole, to tell which side a difference
comes from.

Writes compare_nec.csv in --out (default validation/results).  Takes a few
seconds.  Needs numpy and a build of the programs (build/ in the tree, or
--build DIR, or MC_BUILD).
"""
import argparse
import csv
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402

import listing  # noqa: E402
import nec_dipoles  # noqa: E402
import suite  # noqa: E402
import twoport  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def run_mcvee(tilt, height, ns, nm, build=None, cpus=6):
    """Both radial lines of one case; returns ({plane: rows}, Z11)."""
    lines = []
    for plane in ("H", "E"):
        phi, start, stop, step = nec_dipoles.PLANES[plane]
        lines.append((phi, start, stop, step, 2))
    answers = suite.vee_answers(nec_dipoles.LENGTH, 4, 2 * nec_dipoles.RADIUS, tilt, 0.2997925,
                                ns, nm, None if height is None else (height, height), lines)
    text, _ = suite.run("mcvee", answers, build=build, cpus=cpus)
    parsed = listing.parse_vee(text)
    out = {}
    for plane, rl in zip(("H", "E"), parsed["radial_lines"]):
        assert abs(rl["phi"] - nec_dipoles.PLANES[plane][0]) < 1e-6 and rl["wavelengths"]
        out[plane] = {round(r["sep"], 6): r for r in rl["rows"]}
    return out, parsed["self"][0]


def _suite_db(tilt, plane_lines, build, cpus):
    """mcvee's coupling on the given radial lines [(plane, start, stop, step)]."""
    lines = [(nec_dipoles.PLANES[pl][0], a, b, st, 2) for pl, a, b, st in plane_lines]
    answers = suite.vee_answers(nec_dipoles.LENGTH, 4, 2 * nec_dipoles.RADIUS, tilt, 0.2997925,
                                250, 50, None, lines)
    parsed = listing.parse_vee(suite.run("mcvee", answers, build=build, cpus=cpus)[0])
    out = {}
    for (pl, *_), rl in zip(plane_lines, parsed["radial_lines"]):
        out.setdefault(pl, {}).update({round(r["sep"], 6): r["db"] for r in rl["rows"]})
    return out


def investigate(build, cpus):
    """Which side is off where the two differ: NEC with thinner wires (its
    current tends to the sinusoid mcvee assumes), and the far H plane, where
    the coupling follows the broadside directivity of one dipole."""
    import shutil
    import tempfile

    import scipy.special as sp
    work = tempfile.mkdtemp(prefix="mc-validation-nec-", dir="/tmp")
    try:
        picks = [("H", 0.25), ("H", 1.0), ("H", 3.0), ("E", 0.75), ("E", 1.5), ("E", 3.0)]
        print("\nmcvee - NEC (dB) as NEC's wire gets thinner (mcvee stays at radius 0.005 λ;"
              " its mutual\nimpedance does not involve the radius), 61 segments:")
        for name, tilt in (("straight", 0.0), ("vee45", 45.0)):
            ref = _suite_db(tilt, [("H", 0.25, 3.0, 0.25), ("E", 0.75, 3.0, 0.75)], build, cpus)
            print(f"  {name}\n  {'radius/λ':>9} {'NEC R11':>8} "
                  + " ".join(f"{pl + format(s, 'g'):>6}" for pl, s in picks))
            for radius in (0.005, 0.001, 0.0002, 0.00005, 0.00001):
                cells = []
                for pl, s in picks:
                    Z = nec_dipoles.two_port(s, nec_dipoles.PLANES[pl][0], tilt, None, 61, work,
                                             radius=radius)
                    cells.append(f"{ref[pl][s] - twoport.coupling_db_from_z(Z):+6.3f}")
                print(f"  {radius:9.5f} {Z[0, 0].real:8.2f} " + " ".join(cells))
        # Sinusoidal half-wave dipole: R = η/(4π)(γ + ln 2π - Ci 2π), D = η/(π R).
        eta = 376.73
        r_sin = eta / (4 * math.pi) * (np.euler_gamma + math.log(2 * math.pi)
                                       - sp.sici(2 * math.pi)[1])
        d_sin = 10 * math.log10(eta / (math.pi * r_sin))
        d_nec = nec_dipoles.broadside_directivity_dbi(61, work)
        print(f"\nBroadside directivity: sinusoidal current {d_sin:.4f} dBi (R = {r_sin:.3f} ohm), "
              f"NEC {d_nec:.4f} dBi;\nfar apart in the H plane mcvee - NEC should tend to "
              f"2 x {d_sin - d_nec:+.4f} = {2 * (d_sin - d_nec):+.3f} dB")
        far = _suite_db(0.0, [("H", 10.0, 30.0, 10.0)], build, cpus)["H"]
        for s in (10.0, 20.0, 30.0):
            c = twoport.coupling_db_from_z(nec_dipoles.two_port(s, 90.0, 0.0, None, 61, work))
            print(f"  H plane {s:g} λ: mcvee {far[s]:.3f}, NEC {c:.3f}, difference "
                  f"{far[s] - c:+.3f} dB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--nec", default=None, help="folder of the NEC tables (default: --out)")
    ap.add_argument("--run-nec", action="store_true", help="run nec_dipoles.py first")
    ap.add_argument("--ns", type=int, default=250)
    ap.add_argument("--nm", type=int, default=50)
    ap.add_argument("--build", default=None)
    ap.add_argument("--cpus", type=int, default=6)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol-h", type=float, default=0.15)
    ap.add_argument("--tol-e", type=float, default=0.75)
    ap.add_argument("--check-families", default=",".join(nec_dipoles.FAMILIES))
    ap.add_argument("--suite-convergence", action="store_true")
    ap.add_argument("--investigate", action="store_true",
                    help="thinner NEC wires and the far H plane, to see which side is off")
    args = ap.parse_args(argv)
    nec_dir = args.nec or args.out
    os.makedirs(args.out, exist_ok=True)
    if args.run_nec:
        nec_dipoles.main(["--out", nec_dir])

    table, worst = [], {}
    for family, cases in nec_dipoles.FAMILIES.items():
        nec = nec_dipoles.read_csv(os.path.join(nec_dir, f"nec_{family}.csv"))
        for name, tilt, height in cases:
            rows, z11 = run_mcvee(tilt, height, args.ns, args.nm, args.build, args.cpus)
            if args.suite_convergence:
                fine, _ = run_mcvee(tilt, height, 2 * args.ns, 2 * args.nm, args.build, args.cpus)
                moved = max(abs(fine[p][s]["db"] - rows[p][s]["db"]) for p in rows for s in rows[p])
                print(f"{name}: NS {2 * args.ns}, NM {2 * args.nm} move the coupling by at most "
                      f"{moved:.4f} dB")
            for r in (r for r in nec if r["case"] == name):
                plane, sep = r["plane"], float(r["separation_lambda"])
                s = rows[plane].get(round(sep, 6))
                if s is None or s["db"] is None or math.isnan(s["db"]):
                    raise RuntimeError(f"mcvee gave no result for {name} {plane} {sep}")
                nec_db = float(r["nec_coupling_db"])
                r11 = float(r["nec_r11"])
                diff = s["db"] - nec_db
                table.append({
                    "family": family, "case": name, "plane": plane, "separation_lambda": f"{sep:g}",
                    "suite_db": f'{s["db"]:.3f}', "nec_db": f"{nec_db:.3f}", "diff_db": f"{diff:.3f}",
                    "suite_z21_r11_re": f'{s["z21_re"]:.4f}', "suite_z21_r11_im": f'{s["z21_im"]:.4f}',
                    "nec_z21_r11_re": f'{float(r["nec_z21_re"]) / r11:.4f}',
                    "nec_z21_r11_im": f'{float(r["nec_z21_im"]) / r11:.4f}',
                    "suite_r11": f"{z11.real:.2f}", "nec_r11": f"{r11:.2f}"})
                key = (family, plane)
                if key not in worst or abs(diff) > abs(worst[key][0]):
                    worst[key] = (diff, name, sep)

    path = os.path.join(args.out, "compare_nec.csv")
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(table[0].keys()))
        w.writeheader()
        w.writerows(table)

    print(f"{'case':>13} {'pl':>2} {'sep/λ':>6} {'suite dB':>9} {'NEC dB':>9} {'diff':>7}")
    for t in table:
        print(f'{t["case"]:>13} {t["plane"]:>2} {float(t["separation_lambda"]):6.2f} '
              f'{float(t["suite_db"]):9.3f} {float(t["nec_db"]):9.3f} {float(t["diff_db"]):7.3f}')
    print(f"\nLargest difference mcvee - NEC (dB), NS = {args.ns}, NM = {args.nm}:")
    status = 0
    check = set(args.check_families.split(","))
    for (family, plane), (diff, name, sep) in sorted(worst.items()):
        tol = args.tol_h if plane == "H" else args.tol_e
        flag = ""
        if abs(diff) > tol:
            flag = f"  beyond {tol} dB"
            if args.check and family in check:
                status = 1
        print(f"  {family:>9} {plane} plane: {diff:+.3f} dB ({name}, {sep:g} λ){flag}")
    print(f"wrote {path}")
    if args.investigate:
        investigate(args.build, args.cpus)
    return status


if __name__ == "__main__":
    sys.exit(main())
