#!/usr/bin/env python3
"""mcrect, mcsqr and mccirc against the openEMS tables of two coupled patches.

    /usr/bin/python3 validation/compare_patches.py [--out DIR] [--points 21]
                                                   [--convergence] [--check]
                                                   [--write-page | --check-page]

Method
------
For every row of the solver's tables (made by openems_patches.py, never
values of the programs): validation/openems_patches.csv, rectangles, run
with mcrect; openems_square.csv, a square, run with mcsqr;
openems_disc.csv, a disc, run with mccirc.  Each program is run from a
parameter file: units code 3 (mm); the effective size of the patch
resonant at the solver's resonance f_r (c = 299.7925 mm·GHz):

    rectangle and square: L_eff = c / (2 f_r √εr)   (mcrect also takes the
                          width of the solver's patch)
    disc:                 a_eff = 1.8412 c / (2 π f_r √εr)  (the TM11 mode)

the frequency f_r; then, per plane, a radial line at 0° (E plane, the
resonant length, or the disc's mode, along x) or 90° (H plane),
polarization 0, --points points in integrals (21 by default; --convergence
also runs 41 and 81), one separation in mm (mode 1) per row, listed, no
plots; points 102 ends the run.  The numbers are read from its --csv file.

The coupling the program lists (ports terminated in the conjugate of their
self admittance G) is set beside the solver's coupling of the same
definition at f_r (from its Y matrix), and beside the solver's |S21| with
50 Ω ports for a look.  Y21/Y11 of both are written too (the program's Y11
is its real G; the solver's Y11 is the admittance at its feed, so the phase
of Y21/Y11 is not comparable, only its size is roughly).

--check returns status 1 when a coupling differs by more than --tol dB
(default 1.5 dB), or when a row of a table got no result, except the rows
of BEYOND_AGREEMENT below, where docs/validation.md says that the 1.5 dB
no longer holds: those are held to the difference measured there plus a
stated margin, so that a regression still fails.  The tables are the
solver's, never the suite's; the tolerance covers what the free-space model
of the suite leaves out (the substrate, the feed, the finite thickness),
not a fit to it.  --write-page puts the tables into docs/validation.md and
draws its plots (docs/validation/patches_*.svg) with the suite's plot
library; --check-page returns status 1 when the page's tables, or its
plots, are not these.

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
DISC_ROOT = 1.8412  # first zero of J1', the TM11 mode of the disc

# The solver's tables and the program each is compared with.
TABLES = (("openems_patches.csv", "mcrect"), ("openems_square.csv", "mcsqr"),
          ("openems_disc.csv", "mccirc"))

# Where the 1.5 dB ends (docs/validation.md): patch, plane, the separations
# (λ) from lo to hi, the bound (dB) those rows are held to instead (the
# difference measured there plus MARGIN, rounded up to the hundredth), and
# why.
MARGIN = 0.05
BEYOND_AGREEMENT = [
    ("air", "E", 1.9, 2.1, 2.20, "the rectangle in air, E plane, 2 λ: the model's coupling falls "
                                 "off faster with distance than the solver's (−2.150 dB measured)"),
    ("air", "E", 2.9, 3.1, 4.09, "the same at 3 λ (−4.036 dB measured)"),
    ("disc-air", "E", 0.55, 0.65, 1.68, "the disc, E plane, 0.6 λ: the rims of the effective "
                                        "radius, 9 % larger than the metal's, come within "
                                        "0.014 λ (+1.627 dB measured)"),
]

NAMES = {"air": "rectangle, air", "eps2.2": "rectangle, εr = 2.2", "square-air": "square, air",
         "disc-air": "disc, air"}


def effective_size(program, f_r, eps_r):
    """The size (mm) the program takes: the effective length of a rectangle
    or square, or the effective radius of a disc, resonant at f_r."""
    half_wave = C_MM_GHZ / (2 * f_r * math.sqrt(eps_r))
    return DISC_ROOT * half_wave / math.pi if program == "mccirc" else half_wave


def beyond(substrate, plane, sep_lambda):
    """The bound (dB) of a row where the 1.5 dB has ended, or None."""
    for s, p, lo, hi, bound, _ in BEYOND_AGREEMENT:
        if s == substrate and p == plane and lo <= sep_lambda <= hi:
            return bound
    return None


def run_program(program, rows, points, build=None, threads=6):
    """One session per patch; returns {(plane, separation_mm): CSV row}."""
    first = rows[0]
    f_r, eps = float(first["f_r_ghz"]), float(first["eps_r"])
    sizes = [f"{effective_size(program, f_r, eps):.4f}"]
    if program == "mcrect":
        sizes.append(f'{float(first["width_mm"]):g}')
    lines = []
    for r in rows:
        phi = 0 if r["plane"] == "E" else 90
        d = float(r["separation_mm"])
        lines.append((phi, 0, points, d, d, 1, 1))
    answers = suite.patch_answers(3, sizes, f"{f_r:.4f}", lines)
    run = suite.run(program, answers, build=build, threads=threads)
    out = {}
    for k, r in enumerate(rows):
        got = run.sweep(k + 1)
        if len(got) != 1 or not suite.finite(got[0]["coupling_db"]):
            raise RuntimeError(f"{program} gave no result for {r['substrate']} {r['plane']} "
                               f"{r['separation_mm']} mm: {got}")
        got = got[0]
        assert got["points"] == points and got["separation_unit"] == "mm"
        assert abs(got["separation"] - float(r["separation_mm"])) < 1e-3
        out[(r["plane"], r["separation_mm"])] = got
    return out


def patch_size(t):
    if t["program"] == "mccirc":
        return f'a = {float(t["radius_mm"]):g}'
    return f'{float(t["length_mm"]):g} × {float(t["width_mm"]):g}'


def page_tables(table):
    patches = list(dict.fromkeys(t["substrate"] for t in table))
    table = sorted(table, key=lambda t: (patches.index(t["substrate"]), t["plane"],
                                         float(t["separation_lambda"])))
    blocks = {}
    for block, programs in (("patches", ("mcrect",)), ("patches-square-disc", ("mcsqr", "mccirc"))):
        lines = []
        for t in (t for t in table if t["program"] in programs):
            mark = "" if t["checked"] else " †"
            lines.append([NAMES.get(t["substrate"], t["substrate"]), t["plane"],
                          f'{float(t["separation_mm"]):g}', f'{float(t["separation_lambda"]):.2f}',
                          pages.number(float(t["suite_db"])),
                          pages.number(float(t["solver_coupling_db"])),
                          pages.signed(float(t["diff_db"])) + mark,
                          pages.number(float(t["solver_s21_db"]))])
        blocks[block] = pages.table(["patch", "plane", "d (mm)", "d / λ", "program dB",
                                     "openEMS dB", "difference", "openEMS abs(S21) dB"], lines,
                                    ["l", "l", "r", "r", "r", "r", "r", "r"])
    sizes = []
    for name in dict.fromkeys(t["substrate"] for t in table):
        t = next(t for t in table if t["substrate"] == name)
        size = float(t["size_mm"])
        sizes.append([NAMES.get(name, name), f'`{t["program"]}`', t["eps_r"],
                      f'{float(t["thickness_mm"]):g}', patch_size(t), f'{float(t["f_r_ghz"]):.4f}',
                      ("a_eff " if t["program"] == "mccirc" else "L_eff ") + f"{size:.2f}",
                      f'{size * float(t["f_r_ghz"]) / C_MM_GHZ:.3f}'])
    blocks["patch-sizes"] = pages.table(["patch", "program", "εr", "h (mm)", "patch (mm)",
                                         "openEMS f_r (GHz)", "program's size (mm)",
                                         "size / λ"], sizes)
    return blocks


def draw_plots(table, args):
    for name in dict.fromkeys(t["substrate"] for t in table):
        traces = []
        mine = [t for t in table if t["substrate"] == name]
        program = mine[0]["program"]
        for plane in ("E", "H"):
            rows = sorted((t for t in mine if t["plane"] == plane),
                          key=lambda t: float(t["separation_lambda"]))
            x = [float(t["separation_lambda"]) for t in rows]
            traces.append(pages.Trace(x, [float(t["suite_db"]) for t in rows],
                                      f"{program} {plane} plane", f"{args.points} points", 2, 1))
            traces.append(pages.Trace(x, [float(t["solver_coupling_db"]) for t in rows],
                                      f"openEMS {plane} plane", "FDTD, 50 ohm ports", 4, 2))
        t = mine[0]
        far = max(float(t["separation_lambda"]) for t in mine)
        low = min(min(float(t["suite_db"]), float(t["solver_coupling_db"])) for t in mine)
        x_axis = (0.5, 1.6, 0.1) if far < 1.55 else (0.5, math.ceil(far * 2 - 0.01) / 2 + 0.1, 0.5)
        high = max(max(float(t["suite_db"]), float(t["solver_coupling_db"])) for t in mine)
        y_axis = (math.floor(low / 10) * 10, max(-10, math.ceil(high / 5) * 5), 5)
        shape = {"mcrect": "Rectangular patches", "mcsqr": "Square patches",
                 "mccirc": "Discs"}[program]
        pages.draw(f"patches_{name}", traces, x_axis, y_axis,
                   "Centre separation (free-space wavelengths)", "Coupling (dB)",
                   f'{shape} {patch_size(t).replace("×", "x")} mm, eps r {t["eps_r"]}, '
                   f'h {float(t["thickness_mm"]):g} mm, {float(t["f_r_ghz"]):.3f} GHz',
                   f"{program} against openEMS", folder=args.plots, build=args.build)
    print(f"drew {args.plots}/patches_*.svg")


def compare(args):
    """Every row of every table: rows of the comparison table."""
    table = []
    for name, program in TABLES:
        path = args.table if (args.table and program == "mcrect") else os.path.join(HERE, name)
        with open(path, newline="") as fh:
            solver = list(csv.DictReader(fh))
        by_patch = {}
        for r in solver:
            by_patch.setdefault(r["substrate"], []).append(r)
        for substrate, rows in by_patch.items():
            got = run_program(program, rows, args.points, args.build, args.threads)
            finer = {}
            if args.convergence:
                for n in (41, 81):
                    finer[n] = run_program(program, rows, n, args.build, args.threads)
            for r in rows:
                s = got[(r["plane"], r["separation_mm"])]
                y11 = complex(float(r["y11_re"]), float(r["y11_im"]))
                y21 = complex(float(r["y21_re"]), float(r["y21_im"]))
                ratio = y21 / y11
                diff = s["coupling_db"] - float(r["coupling_db"])
                sep_lambda = float(r["separation_lambda"])
                bound = beyond(substrate, r["plane"], sep_lambda)
                row = {"program": program, "substrate": substrate, "eps_r": r["eps_r"],
                       "thickness_mm": r["thickness_mm"], "length_mm": r.get("length_mm", ""),
                       "width_mm": r.get("width_mm", ""), "radius_mm": r.get("radius_mm", ""),
                       "f_r_ghz": r["f_r_ghz"],
                       "size_mm": f'{effective_size(program, float(r["f_r_ghz"]), float(r["eps_r"])):.3f}',
                       "plane": r["plane"], "separation_mm": r["separation_mm"],
                       "separation_lambda": r["separation_lambda"],
                       "suite_db": f'{s["coupling_db"]:.3f}', "solver_coupling_db": r["coupling_db"],
                       "solver_s21_db": r["s21_db"], "diff_db": f"{diff:.3f}",
                       "checked": bound is None, "bound": bound,
                       "suite_y21_y11_re": f'{s["re_y21_y11"]:.4e}',
                       "suite_y21_y11_im": f'{s["im_y21_y11"]:.4e}',
                       "solver_y21_y11_re": f"{ratio.real:.4e}",
                       "solver_y21_y11_im": f"{ratio.imag:.4e}"}
                for n, g in finer.items():
                    row[f"suite_db_points_{n}"] = \
                        f'{g[(r["plane"], r["separation_mm"])]["coupling_db"]:.3f}'
                table.append(row)
        table_rows = sum(1 for t in table if t["program"] == program)
        if table_rows != len(solver) or not solver:
            raise RuntimeError(f"{name}: {table_rows} rows compared, {len(solver)} in the table")
    return table


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--table", default=None,
                    help="the rectangles' table (default validation/openems_patches.csv)")
    ap.add_argument("--points", type=int, default=21)
    ap.add_argument("--convergence", action="store_true")
    ap.add_argument("--build", default=None)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol", type=float, default=1.5)
    pages.add_page_options(ap)
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    table = compare(args)

    path = os.path.join(args.out, "compare_patches.csv")
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(table[0].keys()))
        w.writeheader()
        w.writerows(table)
    extra = "".join(f" {'pts ' + str(n):>8}" for n in (41, 81) if args.convergence)
    print(f"{'patch':>10} {'pl':>2} {'sep mm':>7} {'sep/λ':>6} {'prog dB':>10} {'solver dB':>10} "
          f"{'diff':>7} {'|S21| dB':>9} {'|Y21/Y11| prog':>15} {'solver':>7}{extra}")
    worst = {}
    for t in table:
        ms = abs(complex(float(t["suite_y21_y11_re"]), float(t["suite_y21_y11_im"])))
        mo = abs(complex(float(t["solver_y21_y11_re"]), float(t["solver_y21_y11_im"])))
        cols = "".join(f" {float(t[f'suite_db_points_{n}']):8.3f}" for n in (41, 81)
                       if args.convergence)
        print(f'{t["substrate"]:>10} {t["plane"]:>2} {float(t["separation_mm"]):7.1f} '
              f'{float(t["separation_lambda"]):6.3f} {float(t["suite_db"]):10.3f} '
              f'{float(t["solver_coupling_db"]):10.3f} {float(t["diff_db"]):7.3f} '
              f'{float(t["solver_s21_db"]):9.3f} {ms:15.4f} {mo:7.4f}{cols}'
              + ("" if t["checked"] else "  (beyond the 1.5 dB)"))
        key = (t["substrate"], t["plane"], t["checked"])
        diff = float(t["diff_db"])
        if key not in worst or abs(diff) > abs(worst[key][0]):
            worst[key] = (diff, t["separation_mm"])

    print(f"\nLargest difference program - solver (dB), {args.points} points in integrals:")
    status = 0
    for (name, plane, checked), (diff, sep) in sorted(worst.items()):
        flag = f"  beyond {args.tol} dB" if checked and not abs(diff) <= args.tol else ""
        if flag and args.check:
            status = 1
        where = "" if checked else ", where the page says the 1.5 dB has ended"
        print(f"  {name:>10} {plane} plane: {diff:+.3f} dB (at {sep} mm){where}{flag}")
    for t in table:
        if not t["checked"] and not abs(float(t["diff_db"])) <= t["bound"]:
            print(f'  {t["substrate"]} {t["plane"]} {t["separation_mm"]} mm: '
                  f'{float(t["diff_db"]):+.3f} dB beyond its bound of {t["bound"]} dB')
            status = 1 if args.check else status
    if args.check:
        print("check " + ("FAILED" if status else
                          f"passed: every row within {args.tol} dB, or its bound beyond that"))
    print(f"wrote {path}")
    blocks = page_tables(table)
    status |= pages.plots_step(draw_plots, table, args)
    return status | pages.page_step(blocks, args)


if __name__ == "__main__":
    sys.exit(main())
