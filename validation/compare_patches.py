#!/usr/bin/env python3
"""mcrect against the openEMS table of two coupled rectangular patches.

    /usr/bin/python3 validation/compare_patches.py [--out DIR] [--table CSV]
                                                   [--points 21] [--check --tol DB]

Method
------
For every row of the solver's table (validation/openems_patches.csv, made
by openems_patches.py: never values of the programs) mcrect is run from a
parameter file: units code 3 (mm); the patch's effective length
L_eff = c / (2 f_r √εr) with c = 299.7925 mm·GHz and the solver's
resonance f_r; the width of the solver's patch; the frequency f_r; then,
per plane, a radial line at 0° (E plane, the resonant length along x) or
90° (H plane), polarization 0, --points points in integrals (21 by
default; --convergence also runs 41 and 81), one separation in mm (mode 1)
per row, listed, no plots; points 102 ends the run.

The coupling mcrect lists (ports terminated in the conjugate of their self
admittance G) is set beside the solver's coupling of the same definition
at f_r (from its Y matrix), and beside the solver's |S21| with 50 Ω ports
for a look.  Y21/Y11 of both are written too (mcrect's Y11 is its real G;
the solver's Y11 is the admittance at its feed, so the phase of Y21/Y11
is not comparable, only its size is roughly).

--check returns status 1 when a coupling differs by more than --tol dB
(default 1 dB).  The self-conductance of the rectangular patch is known
to make mcrect's coupling 2 to 4 dB lower than a full-wave result for air
patches, so the check fails until that is mended; nothing here is tuned
to it.

Writes compare_patches.csv in --out (default validation/results).  Takes a
few seconds.  Needs numpy and a build of the programs.
"""
import argparse
import csv
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing  # noqa: E402
import suite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
C_MM_GHZ = 299.7925


def effective_length(f_r, eps_r):
    return C_MM_GHZ / (2 * f_r * math.sqrt(eps_r))


def run_mcrect(rows, points, build=None, cpus=6):
    """One session per patch; returns {(plane, separation_mm): listed row}."""
    first = rows[0]
    f_r, eps, width = float(first["f_r_ghz"]), float(first["eps_r"]), float(first["width_mm"])
    lines = []
    for r in rows:
        phi = 0 if r["plane"] == "E" else 90
        d = float(r["separation_mm"])
        lines.append((phi, 0, points, d, d, 1, 1))
    answers = suite.patch_answers(3, [f"{effective_length(f_r, eps):.4f}", f"{width:g}"],
                                  f"{f_r:.4f}", lines)
    text, _ = suite.run("mcrect", answers, build=build, cpus=cpus)
    parsed = listing.parse_patch(text)
    out = {}
    for r, rl in zip(rows, parsed["radial_lines"]):
        assert rl["points"] == points and not rl["wavelengths"] and len(rl["rows"]) == 1
        got = rl["rows"][0]
        assert abs(got["sep"] - float(r["separation_mm"])) < 1e-3
        out[(r["plane"], r["separation_mm"])] = got
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--table", default=os.path.join(HERE, "openems_patches.csv"))
    ap.add_argument("--points", type=int, default=21)
    ap.add_argument("--convergence", action="store_true")
    ap.add_argument("--build", default=None)
    ap.add_argument("--cpus", type=int, default=6)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol", type=float, default=1.0)
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    with open(args.table, newline="") as fh:
        solver = list(csv.DictReader(fh))
    by_patch = {}
    for r in solver:
        by_patch.setdefault(r["substrate"], []).append(r)

    table, worst = [], {}
    for name, rows in by_patch.items():
        got = run_mcrect(rows, args.points, args.build, args.cpus)
        finer = {}
        if args.convergence:
            for n in (41, 81):
                finer[n] = run_mcrect(rows, n, args.build, args.cpus)
        for r in rows:
            s = got[(r["plane"], r["separation_mm"])]
            y11 = complex(float(r["y11_re"]), float(r["y11_im"]))
            y21 = complex(float(r["y21_re"]), float(r["y21_im"]))
            ratio = y21 / y11
            diff = s["db"] - float(r["coupling_db"])
            row = {"substrate": name, "eps_r": r["eps_r"], "f_r_ghz": r["f_r_ghz"],
                   "l_eff_mm": f'{effective_length(float(r["f_r_ghz"]), float(r["eps_r"])):.3f}',
                   "width_mm": r["width_mm"], "plane": r["plane"],
                   "separation_mm": r["separation_mm"], "separation_lambda": r["separation_lambda"],
                   "suite_db": f'{s["db"]:.3f}', "solver_coupling_db": r["coupling_db"],
                   "solver_s21_db": r["s21_db"], "diff_db": f"{diff:.3f}",
                   "suite_y21_y11_re": f'{s["y21_re"]:.4e}', "suite_y21_y11_im": f'{s["y21_im"]:.4e}',
                   "solver_y21_y11_re": f"{ratio.real:.4e}", "solver_y21_y11_im": f"{ratio.imag:.4e}"}
            for n, g in finer.items():
                row[f"suite_db_points_{n}"] = f'{g[(r["plane"], r["separation_mm"])]["db"]:.3f}'
            table.append(row)
            key = (name, r["plane"])
            if key not in worst or abs(diff) > abs(worst[key][0]):
                worst[key] = (diff, r["separation_mm"])

    path = os.path.join(args.out, "compare_patches.csv")
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(table[0].keys()))
        w.writeheader()
        w.writerows(table)
    extra = "".join(f" {'pts ' + str(n):>8}" for n in (41, 81) if args.convergence)
    print(f"{'patch':>7} {'pl':>2} {'sep mm':>7} {'sep/λ':>6} {'mcrect dB':>10} {'solver dB':>10} "
          f"{'diff':>7} {'|S21| dB':>9} {'|Y21/Y11| mcrect':>17} {'solver':>7}{extra}")
    for t in table:
        ms = abs(complex(float(t["suite_y21_y11_re"]), float(t["suite_y21_y11_im"])))
        mo = abs(complex(float(t["solver_y21_y11_re"]), float(t["solver_y21_y11_im"])))
        cols = "".join(f" {float(t[f'suite_db_points_{n}']):8.3f}" for n in (41, 81)
                       if args.convergence)
        print(f'{t["substrate"]:>7} {t["plane"]:>2} {float(t["separation_mm"]):7.1f} '
              f'{float(t["separation_lambda"]):6.3f} {float(t["suite_db"]):10.3f} '
              f'{float(t["solver_coupling_db"]):10.3f} {float(t["diff_db"]):7.3f} '
              f'{float(t["solver_s21_db"]):9.3f} {ms:17.4f} {mo:7.4f}{cols}')
    print(f"\nLargest difference mcrect - solver (dB), {args.points} points in integrals:")
    status = 0
    for (name, plane), (diff, sep) in sorted(worst.items()):
        flag = f"  beyond {args.tol} dB" if abs(diff) > args.tol else ""
        if flag and args.check:
            status = 1
        print(f"  {name:>7} {plane} plane: {diff:+.3f} dB (at {sep} mm){flag}")
    print(f"wrote {path}")
    return status


if __name__ == "__main__":
    sys.exit(main())
