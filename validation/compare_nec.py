#!/usr/bin/env python3
"""mcvee against NEC-2: coupling of two dipoles, straight, Vee and over ground.

    /usr/bin/python3 validation/compare_nec.py [--run-nec] [--nec DIR] [--out DIR]
                                               [--ns 250] [--nm 50] [--check]
                                               [--investigate] [--write-page]

Method
------
For every case of nec_dipoles.py (straight half-wave dipoles, Vees with
the arms tilted down by 30° and 45°, straight dipoles at 0.25 λ and 0.5 λ
over a perfect ground; each in the H plane, radial line at 90°, and the E
plane, radial line at 0°) mcvee is run from a parameter file: length 0.5
in metres (units code 4), diameter 0.01, the tilt, 0.2997925 GHz (λ = 1 m),
NS points per arm in the self integrals and NM in the mutual ones, the
heights over ground, then one radial line per plane with the separations
in wavelengths (mode 2) and no plots.  Its coupling (read from --csv) is
set beside the coupling NEC-2 gives for the same two-port definition
(ports terminated in the conjugates of their self impedances, see
nec_dipoles.py).  The NEC tables are read from --nec (default: --out,
validation/results, made by nec_dipoles.py); --run-nec makes them first.

The two sides model the wire differently (mcvee: an assumed sinusoidal
current and the induced-EMF reaction; NEC: the solved current of a wire of
radius 0.005 λ), so they agree only as well as the sinusoid holds; the
coupling, a ratio, is far less sensitive to that than Z21 or R11 alone
(NEC's R11 is near 100 Ω at its delta-gap feed, the sinusoid's 73 Ω).

--check returns status 1 when a coupling differs by more than 0.1 dB in
the H plane or 0.5 dB in the E plane (--tol-h, --tol-e), except in the
cases of BEYOND_AGREEMENT below, where docs/validation.md states that
agreement ends and why: those rows are listed, and marked, and held only
to the wider bound stated there, so that they still fail when they move far
from where the page puts them.  An empty or short comparison (a case that mcvee or NEC did
not give) fails too.

--investigate runs NEC with thinner wires (its current then tends to the
sinusoid mcvee assumes) and compares the far H plane with the broadside
directivity of one dipole, to tell which side a difference comes from.
--suite-convergence also runs mcvee with 2 NS and 2 NM and reports the
largest change.

--write-page puts the tables into docs/validation.md and draws its plots
(docs/validation/nec_*.svg) with the suite's plot library; --check-page
returns status 1 when the page's tables, or its plots, are not these.

Writes compare_nec.csv in --out (default validation/results).  Takes a few
seconds (NEC: 3 s more with --run-nec, 15 s with --investigate).  Needs
numpy, a build of the programs (build/ in the tree, or --build DIR, or
MC_BUILD), nec2c for --run-nec and --investigate, scipy for --investigate.
"""
import argparse
import csv
import math
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402

import listing  # noqa: E402
import nec_dipoles  # noqa: E402
import pages  # noqa: E402
import suite  # noqa: E402
import twoport  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOL = {"H": 0.1, "E": 0.5}

# Where agreement ends (docs/validation.md, "Where agreement ends"): case,
# plane, the first separation (λ) left out of the tolerance, the wider bound
# (dB) those rows are still held to, and why.
BEYOND_AGREEMENT = [
    ("vee30", "E", 0.0, 0.75, "the E plane of tilted Vees: the horizontal currents face each other "
                        "end-on there, so the vertical currents of the sloping arms carry much "
                        "of the coupling, and the assumed sinusoid misstates them"),
    ("vee45", "E", 0.0, 0.75, "as for 30°"),
    ("ground_h0.5", "H", 2.75, 0.15, "far apart in the H plane the difference tends to −0.117 dB, twice "
                               "the broadside gain the sinusoid lacks against a wire 0.005 λ "
                               "thick; over ground at 0.5 λ it passes 0.1 dB at 2.75 λ"),
] + [
    # The cases outside the range above, all their rows: each held to the
    # largest difference measured (docs/validation.md) plus OUTSIDE_MARGIN.
    (case, plane, 0.0, bound, why) for case, plane, bound, why in (
        ("length0.4", "H", 0.12, "0.063 dB measured (5 λ)"),
        ("length0.4", "E", 0.38, "0.327 dB measured (0.5 λ, the tips 0.1 λ apart)"),
        ("length0.6", "H", 0.21, "0.154 dB measured (5 λ)"),
        ("length0.6", "E", 1.25, "1.198 dB measured (0.7 λ, the tips 0.1 λ apart)"),
        ("vee60", "H", 0.14, "0.086 dB measured (0.75 λ)"),
        ("vee60", "E", 1.12, "1.062 dB measured (5 λ)"),
        ("ground_h0.1", "H", 0.29, "0.232 dB measured (0.1 λ)"),
        ("ground_h0.1", "E", 0.99, "0.939 dB measured (0.6 λ, the tips 0.1 λ apart)"),
        ("ground_h1", "H", 0.16, "0.104 dB measured (5 λ)"),
        ("ground_h1", "E", 0.45, "0.393 dB measured (5 λ)"))
]
# What a row of the cases outside may move before it fails (dB), beyond the
# largest difference measured for its case and plane; the bounds above are
# that sum rounded up to the hundredth.
OUTSIDE_MARGIN = 0.05

NAMES = {"straight": "straight", "vee30": "Vee 30°", "vee45": "Vee 45°",
         "ground_h0.25": "ground, h = 0.25 λ", "ground_h0.5": "ground, h = 0.5 λ",
         "length0.4": "length 0.4 λ", "length0.6": "length 0.6 λ", "vee60": "Vee 60°",
         "ground_h0.1": "ground, h = 0.1 λ", "ground_h1": "ground, h = 1 λ"}


def beyond(case, plane, sep):
    """The wider bound (dB) of a row where agreement ends, or None."""
    for c, p, s, bound, _ in BEYOND_AGREEMENT:
        if c == case and p == plane and sep >= s - 1e-9:
            return bound
    return None


def run_mcvee(tilt, height, ns, nm, build=None, threads=6, planes=None,
              length=nec_dipoles.LENGTH):
    """mcvee on the radial lines [(plane, start, stop, step)] (default: the
    two of nec_dipoles.PLANES); returns ({plane: {separation: row}}, Z11)."""
    planes = planes or [(p, *nec_dipoles.PLANES[p][1:]) for p in ("H", "E")]
    lines = [(nec_dipoles.PLANES[p][0], a, b, st, 2) for p, a, b, st in planes]
    answers = suite.vee_answers(length, 4, 2 * nec_dipoles.RADIUS, tilt, 0.2997925,
                                ns, nm, None if height is None else (height, height), lines)
    run = suite.run("mcvee", answers, build=build, threads=threads)
    out = {}
    for k, (plane, *_) in enumerate(planes):
        rows = run.by_separation(k + 1)
        for r in rows.values():
            assert abs(r["angle_deg"] - nec_dipoles.PLANES[plane][0]) < 1e-6
            assert r["separation_unit"] == "wavelengths"
        out.setdefault(plane, {}).update(rows)
    return out, listing.parse_vee(run.listing)["self"][0]


def compare(args, nec_dir):
    """Every case: rows of the comparison table."""
    table = []
    for family, cases in nec_dipoles.FAMILIES.items():
        nec = nec_dipoles.read_csv(os.path.join(nec_dir, f"nec_{family}.csv"))
        for name, tilt, height in cases:
            length = nec_dipoles.length_of(name)
            # One radial line per separation where the grid is not even.
            planes = None if family != "outside" else \
                [(p, s, s, 1.0) for p in ("H", "E") for s in nec_dipoles.separations(p, name)]
            rows, z11 = run_mcvee(tilt, height, args.ns, args.nm, args.build, args.threads,
                                  planes, length)
            if args.suite_convergence:
                fine, _ = run_mcvee(tilt, height, 2 * args.ns, 2 * args.nm, args.build,
                                    args.threads, planes, length)
                moved = max(abs(fine[p][s]["coupling_db"] - rows[p][s]["coupling_db"])
                            for p in rows for s in rows[p])
                print(f"{name}: NS {2 * args.ns}, NM {2 * args.nm} move the coupling by at most "
                      f"{moved:.4f} dB")
            for r in (r for r in nec if r["case"] == name):
                plane, sep = r["plane"], float(r["separation_lambda"])
                s = rows[plane].get(round(sep, 4))
                if s is None or not suite.finite(s["coupling_db"]):
                    raise RuntimeError(f"mcvee gave no result for {name} {plane} {sep}")
                nec_db = float(r["nec_coupling_db"])
                r11 = float(r["nec_r11"])
                table.append({
                    "family": family, "case": name, "plane": plane, "separation_lambda": sep,
                    "suite_db": s["coupling_db"], "nec_db": nec_db,
                    "diff_db": s["coupling_db"] - nec_db,
                    "checked": beyond(name, plane, sep) is None,
                    "bound": beyond(name, plane, sep),
                    "suite_z21_r11_re": s["re_z21_r11"], "suite_z21_r11_im": s["im_z21_r11"],
                    "nec_z21_r11_re": float(r["nec_z21_re"]) / r11,
                    "nec_z21_r11_im": float(r["nec_z21_im"]) / r11,
                    "suite_r11": z11.real, "nec_r11": r11})
    return table


def write_csv(path, table):
    fmt = {"separation_lambda": "{:g}", "suite_db": "{:.3f}", "nec_db": "{:.3f}",
           "diff_db": "{:.3f}", "suite_r11": "{:.2f}", "nec_r11": "{:.2f}"}
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(table[0].keys()))
        w.writeheader()
        for t in table:
            w.writerow({k: (fmt.get(k, "{:.4f}").format(v) if isinstance(v, float) else v)
                        for k, v in t.items()})


def check(table, tol):
    """Status 1 when a checked row is beyond its tolerance, a row left out of
    it beyond its wider bound, or a case is missing."""
    status = 0
    want = sum(len(nec_dipoles.separations(p, c[0])) for p in ("H", "E")
               for cases in nec_dipoles.FAMILIES.values() for c in cases)
    if len(table) != want:
        print(f"FAILED: {len(table)} rows compared, {want} expected")
        status = 1
    for t in table:
        if t["checked"] and not abs(t["diff_db"]) <= tol[t["plane"]]:
            print(f'FAILED: {t["case"]} {t["plane"]} plane {t["separation_lambda"]:g} λ: mcvee '
                  f'{t["suite_db"]:.3f} dB, NEC {t["nec_db"]:.3f} dB, difference '
                  f'{t["diff_db"]:+.3f} dB beyond {tol[t["plane"]]} dB')
            status = 1
        if not t["checked"] and not abs(t["diff_db"]) <= t["bound"]:
            print(f'FAILED: {t["case"]} {t["plane"]} plane {t["separation_lambda"]:g} λ, where '
                  f'agreement ends: difference {t["diff_db"]:+.3f} dB beyond its bound of '
                  f'{t["bound"]} dB')
            status = 1
    return status


def worst(rows):
    if not rows:
        return "—"
    r = max(rows, key=lambda t: abs(t["diff_db"]))
    return f'{pages.signed(r["diff_db"])} dB ({r["separation_lambda"]:g} λ)'


def span(rows):
    s = [t["separation_lambda"] for t in rows]
    return f"{min(s):g}–{max(s):g} λ" if s else "—"


def page_tables(table, tol, ns, nm):
    """The page's blocks: a summary and one table per case."""
    blocks = {}
    summary = []
    for name in NAMES:
        for plane in ("H", "E"):
            rows = [t for t in table if t["case"] == name and t["plane"] == plane]
            kept = [t for t in rows if t["checked"]]
            out = [t for t in rows if not t["checked"]]
            bound = f"{out[0]['bound']:g} dB" if out else "—"
            summary.append([NAMES[name], plane, span(kept), worst(kept),
                            f"{tol[plane]} dB" if kept else "—",
                            f"{span(out)}: {worst(out)}" if out else "—", bound])
    blocks["nec-summary"] = pages.table(
        ["case", "plane", "checked", "largest difference there", "tolerance",
         "left out: largest difference", "held to"], summary,
        ["l", "l", "r", "r", "r", "r", "r"])
    for name in NAMES:
        rows = {(t["plane"], t["separation_lambda"]): t for t in table if t["case"] == name}
        lines = []
        for sep in sorted({s for _, s in rows}):
            cells = [f"{sep:g}"]
            for plane in ("H", "E"):
                t = rows.get((plane, sep))
                if t is None:
                    cells += ["", "", ""]
                    continue
                mark = "" if t["checked"] else " †"
                cells += [pages.number(t["suite_db"]), pages.number(t["nec_db"]),
                          pages.signed(t["diff_db"]) + mark]
            lines.append(cells)
        blocks[f"nec-{name}"] = pages.table(
            ["d / λ", "H: mcvee dB", "H: NEC-2 dB", "H: difference", "E: mcvee dB",
             "E: NEC-2 dB", "E: difference"], lines)
    return blocks


def draw_plots(table, args):
    for name, tilt, height in (c for cases in nec_dipoles.FAMILIES.values() for c in cases):
        traces = []
        for plane, pen_suite, pen_nec in (("H", 2, 4), ("E", 2, 4)):
            rows = sorted((t for t in table if t["case"] == name and t["plane"] == plane),
                          key=lambda t: t["separation_lambda"])
            x = [t["separation_lambda"] for t in rows]
            traces.append(pages.Trace(x, [t["suite_db"] for t in rows], f"mcvee {plane} plane",
                                      f"NS {args.ns}, NM {args.nm}", pen_suite, 1))
            traces.append(pages.Trace(x, [t["nec_db"] for t in rows], f"NEC-2 {plane} plane",
                                      "61 segments, EK", pen_nec, 2))
        where = "free space" if height is None else f"{height:g} wavelength over ground"
        shape = "Half-wave dipoles" if tilt == 0 else f"Half-wave Vees, arms tilted {tilt:g} deg"
        lo = math.floor(min(t["nec_db"] for t in table if t["case"] == name) / 10) * 10
        far = max(t["separation_lambda"] for t in table if t["case"] == name)
        length = nec_dipoles.length_of(name)
        if length != nec_dipoles.LENGTH:
            shape = f"Dipoles {length:g} wavelength long"
        pages.draw(f"nec_{name}", traces, (0, math.ceil(far), 0.5), (lo, 0, 10),
                   "Centre separation (wavelengths)", "Coupling (dB)",
                   f"{shape}, radius 0.005 wavelength, {where}",
                   "mcvee against NEC-2", folder=args.plots, build=args.build)
    print(f"drew {args.plots}/nec_*.svg")


def investigate(args):
    """Which side is off where the two differ: NEC with thinner wires (its
    current tends to the sinusoid mcvee assumes), and the far H plane, where
    the coupling follows the broadside directivity of one dipole."""
    import scipy.special as sp
    blocks = {}
    work = tempfile.mkdtemp(prefix="mc-validation-nec-", dir="/tmp")
    try:
        picks = [("H", 0.25), ("H", 1.0), ("H", 3.0), ("E", 0.75), ("E", 1.5), ("E", 3.0)]
        lines = []
        for name, tilt in (("straight", 0.0), ("vee45", 45.0)):
            ref, _ = run_mcvee(tilt, None, args.ns, args.nm, args.build, args.threads,
                               [("H", 0.25, 3.0, 0.25), ("E", 0.75, 3.0, 0.75)])
            for radius in (0.005, 0.001, 0.0002, 0.00005, 0.00001):
                cells = [NAMES[name], f"{radius:g}"]
                for pl, s in picks:
                    Z = nec_dipoles.two_port(s, nec_dipoles.PLANES[pl][0], tilt, None, 61, work,
                                             radius=radius)
                    cells.append(pages.signed(ref[pl][s]["coupling_db"]
                                              - twoport.coupling_db_from_z(Z)))
                lines.append(cells)
        blocks["nec-thin-wire"] = pages.table(
            ["case", "NEC radius / λ"] + [f"{pl} {s:g} λ" for pl, s in picks], lines,
            ["l", "r"] + ["r"] * len(picks))
        # Sinusoidal half-wave dipole: R = η/(4π)(γ + ln 2π - Ci 2π), D = η/(π R).
        eta = 376.73
        r_sin = eta / (4 * math.pi) * (np.euler_gamma + math.log(2 * math.pi)
                                       - sp.sici(2 * math.pi)[1])
        d_sin = 10 * math.log10(eta / (math.pi * r_sin))
        d_nec = nec_dipoles.broadside_directivity_dbi(61, work)
        far, _ = run_mcvee(0.0, None, args.ns, args.nm, args.build, args.threads,
                           [("H", 5.0, 30.0, 5.0)])
        lines = [["directivity broadside", f"{d_sin:.4f} dBi", f"{d_nec:.4f} dBi",
                  f"2 × {pages.signed(d_sin - d_nec, 4)} = {pages.signed(2 * (d_sin - d_nec))} dB"]]
        for s in (5.0, 10.0, 20.0, 30.0):
            c = twoport.coupling_db_from_z(nec_dipoles.two_port(s, 90.0, 0.0, None, 61, work))
            m = far["H"][s]["coupling_db"]
            lines.append([f"coupling, H plane, {s:g} λ", f"{pages.number(m)} dB",
                          f"{pages.number(c)} dB", f"{pages.signed(m - c)} dB"])
        blocks["nec-far-h"] = pages.table(["", "mcvee (sinusoid)", "NEC-2 (radius 0.005 λ)",
                                           "mcvee − NEC-2"], lines, ["l", "r", "r", "r"])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for b in blocks.values():
        print("\n" + b)
    return blocks


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--nec", default=None, help="folder of the NEC tables (default: --out)")
    ap.add_argument("--run-nec", action="store_true", help="run nec_dipoles.py first")
    ap.add_argument("--ns", type=int, default=250)
    ap.add_argument("--nm", type=int, default=50)
    ap.add_argument("--build", default=None)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--tol-h", type=float, default=TOL["H"])
    ap.add_argument("--tol-e", type=float, default=TOL["E"])
    ap.add_argument("--suite-convergence", action="store_true")
    ap.add_argument("--investigate", action="store_true",
                    help="thinner NEC wires and the far H plane, to see which side is off")
    pages.add_page_options(ap)
    args = ap.parse_args(argv)
    nec_dir = args.nec or args.out
    os.makedirs(args.out, exist_ok=True)
    if args.run_nec:
        if nec_dipoles.main(["--out", nec_dir]) != 0:
            return 1
    tol = {"H": args.tol_h, "E": args.tol_e}

    table = compare(args, nec_dir)
    path = os.path.join(args.out, "compare_nec.csv")
    write_csv(path, table)
    print(f"{'case':>13} {'pl':>2} {'sep/λ':>6} {'mcvee dB':>9} {'NEC dB':>9} {'diff':>7}")
    for t in table:
        print(f'{t["case"]:>13} {t["plane"]:>2} {t["separation_lambda"]:6.2f} '
              f'{t["suite_db"]:9.3f} {t["nec_db"]:9.3f} {t["diff_db"]:+7.3f}'
              + ("" if t["checked"] else "  (held to its wider bound only)"))
    blocks = page_tables(table, tol, args.ns, args.nm)
    print("\n" + blocks["nec-summary"])
    for case, plane, start, bound, why in BEYOND_AGREEMENT:
        print(f"held to {bound} dB only: {case} {plane} plane from {start:g} λ: {why}")
    print(f"wrote {path}")

    status = check(table, tol) if args.check else 0
    if args.check:
        print("check " + ("FAILED" if status else
                          f"passed: every row within {tol['H']} dB (H) and "
                          f"{tol['E']} dB (E), or its wider bound where agreement ends"))
    if args.investigate:
        blocks.update(investigate(args))
    status |= pages.plots_step(draw_plots, table, args)
    return status | pages.page_step(blocks, args)


if __name__ == "__main__":
    sys.exit(main())
