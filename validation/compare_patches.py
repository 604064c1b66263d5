#!/usr/bin/env python3
"""mcrect against the openEMS table of two coupled rectangular patches.

    /usr/bin/python3 validation/compare_patches.py [--out DIR] [--table CSV]
                                                   [--points 21] [--check] [--write-page]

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
per row, listed, no plots; points 102 ends the run.  The numbers are read
from its --csv file.

The coupling mcrect lists (ports terminated in the conjugate of their self
admittance G) is set beside the solver's coupling of the same definition
at f_r (from its Y matrix), and beside the solver's |S21| with 50 Ω ports
for a look.  Y21/Y11 of both are written too (mcrect's Y11 is its real G;
the solver's Y11 is the admittance at its feed, so the phase of Y21/Y11
is not comparable, only its size is roughly).

--check returns status 1 when a coupling differs by more than --tol dB
(default 1.5 dB), or when a row of the table got no result.  The table is
the solver's, never the suite's; the tolerance covers what the free-space
model of the suite leaves out (the substrate, the feed, the finite
thickness), not a fit to it.  --write-page puts the table into
docs/validation.md and draws its plots (docs/validation/patches_*.svg)
with the suite's plot library; --check-page returns status 1 when the
page's table, or its plots, are not these.

Writes compare_patches.csv in --out (default validation/results).  Takes a
few seconds.  Needs numpy and a build of the programs.
"""
import argparse
import csv
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402
import suite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
C_MM_GHZ = 299.7925


def effective_length(f_r, eps_r):
    return C_MM_GHZ / (2 * f_r * math.sqrt(eps_r))


def run_mcrect(rows, points, build=None, threads=6):
    """One session per patch; returns {(plane, separation_mm): CSV row}."""
    first = rows[0]
    f_r, eps, width = float(first["f_r_ghz"]), float(first["eps_r"]), float(first["width_mm"])
    lines = []
    for r in rows:
        phi = 0 if r["plane"] == "E" else 90
        d = float(r["separation_mm"])
        lines.append((phi, 0, points, d, d, 1, 1))
    answers = suite.patch_answers(3, [f"{effective_length(f_r, eps):.4f}", f"{width:g}"],
                                  f"{f_r:.4f}", lines)
    run = suite.run("mcrect", answers, build=build, threads=threads)
    out = {}
    for k, r in enumerate(rows):
        got = run.sweep(k + 1)
        if len(got) != 1 or not suite.finite(got[0]["coupling_db"]):
            raise RuntimeError(f"mcrect gave no result for {r['substrate']} {r['plane']} "
                               f"{r['separation_mm']} mm: {got}")
        got = got[0]
        assert got["points"] == points and got["separation_unit"] == "mm"
        assert abs(got["separation"] - float(r["separation_mm"])) < 1e-3
        out[(r["plane"], r["separation_mm"])] = got
    return out


NAMES = {"air": "air", "eps2.2": "εr = 2.2"}


def page_tables(table):
    lines = []
    for t in table:
        lines.append([NAMES.get(t["substrate"], t["substrate"]), t["plane"],
                      f'{float(t["separation_mm"]):g}', f'{float(t["separation_lambda"]):.2f}',
                      pages.number(float(t["suite_db"])),
                      pages.number(float(t["solver_coupling_db"])),
                      pages.signed(float(t["diff_db"])),
                      pages.number(float(t["solver_s21_db"]))])
    block = pages.table(["substrate", "plane", "d (mm)", "d / λ", "mcrect dB", "openEMS dB",
                         "difference", "openEMS abs(S21) dB"], lines,
                        ["l", "l", "r", "r", "r", "r", "r", "r"])
    sizes = []
    for name in dict.fromkeys(t["substrate"] for t in table):
        t = next(t for t in table if t["substrate"] == name)
        sizes.append([NAMES.get(name, name), t["eps_r"], f'{float(t["thickness_mm"]):g}',
                      f'{float(t["length_mm"]):g} × {float(t["width_mm"]):g}',
                      f'{float(t["f_r_ghz"]):.4f}', f'{float(t["l_eff_mm"]):.2f}',
                      f'{float(t["l_eff_mm"]) * float(t["f_r_ghz"]) / C_MM_GHZ:.3f}'])
    sizes_block = pages.table(["substrate", "εr", "h (mm)", "patch L × W (mm)",
                               "openEMS f_r (GHz)", "mcrect L_eff (mm)", "L_eff / λ"], sizes)
    return {"patches": block, "patch-sizes": sizes_block}


def draw_plots(table, args):
    for name in dict.fromkeys(t["substrate"] for t in table):
        traces = []
        for plane in ("E", "H"):
            rows = [t for t in table if t["substrate"] == name and t["plane"] == plane]
            rows.sort(key=lambda t: float(t["separation_lambda"]))
            x = [float(t["separation_lambda"]) for t in rows]
            traces.append(pages.Trace(x, [float(t["suite_db"]) for t in rows],
                                      f"mcrect {plane} plane", f"{args.points} points", 2, 1))
            traces.append(pages.Trace(x, [float(t["solver_coupling_db"]) for t in rows],
                                      f"openEMS {plane} plane", "FDTD, 50 ohm ports", 4, 2))
        t = next(t for t in table if t["substrate"] == name)
        pages.draw(f"patches_{name}", traces, (0.5, 1.6, 0.1), (-50, -10, 5),
                   "Centre separation (free-space wavelengths)", "Coupling (dB)",
                   f'Rectangular patches {float(t["length_mm"]):g} x {float(t["width_mm"]):g} mm, '
                   f'eps r {t["eps_r"]}, h {float(t["thickness_mm"]):g} mm, '
                   f'{float(t["f_r_ghz"]):.3f} GHz',
                   "mcrect against openEMS", folder=args.plots, build=args.build)
    print(f"drew {args.plots}/patches_*.svg")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--table", default=os.path.join(HERE, "openems_patches.csv"))
    ap.add_argument("--points", type=int, default=21)
    ap.add_argument("--convergence", action="store_true")
    ap.add_argument("--build", default=None)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol", type=float, default=1.5)
    pages.add_page_options(ap)
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    with open(args.table, newline="") as fh:
        solver = list(csv.DictReader(fh))
    by_patch = {}
    for r in solver:
        by_patch.setdefault(r["substrate"], []).append(r)

    table, worst = [], {}
    for name, rows in by_patch.items():
        got = run_mcrect(rows, args.points, args.build, args.threads)
        finer = {}
        if args.convergence:
            for n in (41, 81):
                finer[n] = run_mcrect(rows, n, args.build, args.threads)
        for r in rows:
            s = got[(r["plane"], r["separation_mm"])]
            y11 = complex(float(r["y11_re"]), float(r["y11_im"]))
            y21 = complex(float(r["y21_re"]), float(r["y21_im"]))
            ratio = y21 / y11
            diff = s["coupling_db"] - float(r["coupling_db"])
            row = {"substrate": name, "eps_r": r["eps_r"], "thickness_mm": r["thickness_mm"],
                   "length_mm": r["length_mm"], "f_r_ghz": r["f_r_ghz"],
                   "l_eff_mm": f'{effective_length(float(r["f_r_ghz"]), float(r["eps_r"])):.3f}',
                   "width_mm": r["width_mm"], "plane": r["plane"],
                   "separation_mm": r["separation_mm"], "separation_lambda": r["separation_lambda"],
                   "suite_db": f'{s["coupling_db"]:.3f}', "solver_coupling_db": r["coupling_db"],
                   "solver_s21_db": r["s21_db"], "diff_db": f"{diff:.3f}",
                   "suite_y21_y11_re": f'{s["re_y21_y11"]:.4e}',
                   "suite_y21_y11_im": f'{s["im_y21_y11"]:.4e}',
                   "solver_y21_y11_re": f"{ratio.real:.4e}", "solver_y21_y11_im": f"{ratio.imag:.4e}"}
            for n, g in finer.items():
                row[f"suite_db_points_{n}"] = \
                    f'{g[(r["plane"], r["separation_mm"])]["coupling_db"]:.3f}'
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
        flag = f"  beyond {args.tol} dB" if not abs(diff) <= args.tol else ""
        if flag and args.check:
            status = 1
        print(f"  {name:>7} {plane} plane: {diff:+.3f} dB (at {sep} mm){flag}")
    if args.check:
        if len(table) != len(solver) or not table:
            print(f"FAILED: {len(table)} rows compared, {len(solver)} in the table")
            status = 1
        print("check " + ("FAILED" if status else f"passed: every row within {args.tol} dB"))
    print(f"wrote {path}")
    blocks = page_tables(table)
    status |= pages.plots_step(draw_plots, table, args)
    return status | pages.page_step(blocks, args)


if __name__ == "__main__":
    sys.exit(main())
