#!/usr/bin/env python3
"""How many points each integral of the programs needs, and what it costs:
the tables of docs/physics.md, measured with the programs as they are.

    /usr/bin/python3 validation/convergence.py [--write-page] [--no-times]
                                               [--check-page [--check-times]]

Method
------
Self impedance (mcvee): a straight half-wave dipole at λ = 1 m, radius
0.005 λ and 0.001 λ, NS points per arm in the self integrals.  Z11 is read
from the input impedance of a separation 1000 λ away, where it differs
from Z11 by |Z21|²/(2 R22) < 1e-5 Ω, in full single precision from the
CSV file (the listing has two decimals and no room for the large
reactances of too few points).  The reference is the converged value of the
same model: the induced-EMF self impedance integrates along a copy of the
dipole moved sideways by the wire radius, so it is the closed-form mutual
impedance of two side-by-side dipoles at that distance
(closed_form.z21_closed).

Mutual impedance (mcvee): the coupling of straight half-wave dipoles, of
Vees tilted 45° and of straight dipoles 0.25 λ over ground, in the H plane
(0.25 to 3 λ) and the E plane (0.75 to 3 λ), with NM points per arm,
against NM = 400 (200 and 400 agree to 1e-4 dB).  Separations where the
wires come within four segments are integrated by the program on graded
panels whatever NM, as it does.

Patches: the largest change of the coupling against the converged value,
E and H plane, for a rectangle of 0.5 × 0.4 λ and one of 0.337 × 0.4 λ
(the two of the openEMS comparison), a square of 0.35 λ, discs of
a = 0.2 λ and 0.28 λ.  Far out (0.6 to 3 λ in steps of 0.1 λ) the
reference is 101 points; close in (from 0.005 λ beyond contact to 1 λ in
steps of 0.005 λ) it is the converged double integral that the programs
use where the outlines come within five sample steps, here obtained with
3 points, for which every one of these separations is that close.

Costs: each program on one CPU (taskset, --threads 1), the wall time of a
sweep of many separations less that of a sweep of one, per separation;
the self impedances as the time of a run without a sweep less that of one
with NS = 10.  The best of three runs.

--write-page puts the tables into docs/physics.md (the times are this
machine's: --no-times leaves them out of the run and the page as it is).
--check-page returns status 1 when the page's tables are not these; it
leaves the times out, which vary from run to run and machine to machine,
unless --check-times asks for them too.  Takes about half a minute.  Needs numpy, scipy and a build of the programs.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import closed_form  # noqa: E402
import pages  # noqa: E402
import suite  # noqa: E402

PAGE = os.path.join(suite.ROOT, "docs", "physics.md")
F_PATCH = 3.0                       # GHz
LAMBDA_MM = 299.7925 / F_PATCH


def vee(tilt, heights, ns, nm, lines, args, diameter=0.01):
    return suite.run("mcvee", suite.vee_answers(0.5, 4, diameter, tilt, 0.2997925, ns, nm,
                                                heights, lines),
                     build=args.build, threads=args.threads)


def self_points(args):
    ns_list = (50, 100, 150, 200, 250, 500, 1000, 2000, 4000)
    radii = (0.005, 0.001)
    got = {}
    for a in radii:
        ref = closed_form.z21_closed(a)
        for ns in ns_list:
            r = vee(0, None, ns, 20, [(90, 1000, 1000, 1, 2)], args, 2 * a).sweep(1)[0]
            got[(a, ns)] = complex(r["re_zin_ohm"], r["im_zin_ohm"]) - ref
        got[(a, "ref")] = ref
    lines = []
    for ns in ns_list:
        cells = [str(ns)]
        for a in radii:
            d = got[(a, ns)]
            err = f"{d.imag:+.3f}" if abs(d.imag) < 100 else f"{d.imag:+.2g}"
            cells += [f"{0.5 / (2 * ns) / a:.3g}", err.replace("-", "−")]
        lines.append(cells)
    head = ["NS"]
    for a in radii:
        z = got[(a, "ref")]
        head += [f"Δ/a, a = {a:g} λ", f"X11 − {z.imag:.2f} Ω"]
    return pages.table(head, lines, ["r"] * len(head))


MUTUAL_CASES = (("straight", 0, None), ("Vee 45°", 45, None), ("ground, h = 0.25 λ", 0, 0.25))
MUTUAL_LINES = [(90, 0.25, 3, 0.25, 2), (0, 0.75, 3, 0.25, 2)]


def mutual_points(args):
    nm_list = (3, 5, 10, 15, 20, 30, 50, 100)
    cols = {}
    for name, tilt, h in MUTUAL_CASES:
        hh = None if h is None else (h, h)
        ref = vee(tilt, hh, 250, 400, MUTUAL_LINES, args)
        for nm in nm_list:
            run = vee(tilt, hh, 250, nm, MUTUAL_LINES, args)
            for k, plane in ((1, "H"), (2, "E")):
                cols[(name, plane, nm)] = max(
                    abs(a["coupling_db"] - b["coupling_db"])
                    for a, b in zip(ref.sweep(k), run.sweep(k)))
    head = ["NM"] + [f"{name}, {plane}" for name, _, _ in MUTUAL_CASES for plane in ("H", "E")]
    lines = [[str(nm)] + [f"{cols[(name, plane, nm)]:.3f}" for name, _, _ in MUTUAL_CASES
                          for plane in ("H", "E")] for nm in nm_list]
    return pages.table(head, lines, ["r"] * len(head))


PATCH_CASES = (("rectangle 0.5 × 0.4 λ", "mcrect", (0.5, 0.4)),
               ("rectangle 0.337 × 0.4 λ", "mcrect", (0.337, 0.4)),
               ("square 0.35 λ", "mcsqr", (0.35,)),
               ("disc a = 0.2 λ", "mccirc", (0.2,)),
               ("disc a = 0.28 λ", "mccirc", (0.28,)))
PATCH_POINTS = (5, 7, 9, 11, 13, 15, 21, 41, 6, 8, 10, 12, 20, 40)


def patch_run(prog, sizes, points, lines, args):
    rl = [(phi, 0, points, a, b, s, 2) for phi, a, b, s in lines]
    answers = suite.patch_answers(3, [f"{s * LAMBDA_MM:.4f}" for s in sizes], F_PATCH, rl)
    run = suite.run(prog, answers, build=args.build, threads=args.threads)
    return [[r["coupling_db"] for r in run.sweep(k + 1)] for k in range(len(lines))]


def extents(prog, sizes):
    """Centre separations (λ) at contact along x and along y."""
    if prog == "mccirc":
        return 2 * sizes[0], 2 * sizes[0]
    return sizes[0], sizes[-1]


def patch_points(args):
    far_lines = [(0, 0.6, 3, 0.1), (90, 0.6, 3, 0.1)]
    far, close = {}, {}
    for name, prog, sizes in PATCH_CASES:
        ex, ey = extents(prog, sizes)
        close_lines = [(0, ex + 0.005, 1.0, 0.005), (90, ey + 0.005, 1.0, 0.005)]
        ref_far = patch_run(prog, sizes, 101, far_lines, args)
        ref_close = patch_run(prog, sizes, 3, close_lines, args)
        for n in PATCH_POINTS:
            got = patch_run(prog, sizes, n, far_lines + close_lines, args)
            far[(name, n)] = max(abs(a - b) for k in (0, 1)
                                 for a, b in zip(ref_far[k], got[k]))
            close[(name, n)] = max(abs(a - b) for k in (0, 1)
                                   for a, b in zip(ref_close[k], got[k + 2]))
    blocks = {}
    for key, table in (("patch-points-far", far), ("patch-points-close", close)):
        head = ["points", "rule"] + [name for name, _, _ in PATCH_CASES]
        lines = [[str(n), "Simpson" if n % 2 else "trapezoid"]
                 + [f"{table[(name, n)]:.3f}" for name, _, _ in PATCH_CASES] for n in PATCH_POINTS]
        blocks[key] = pages.table(head, lines, ["r", "l"] + ["r"] * len(PATCH_CASES))
    return blocks


# --- costs -------------------------------------------------------------------


def timed(prog, answers, args, repeats=3):
    """Best wall time (s) of a run on one CPU with one sweep thread."""
    exe = suite.program_path(prog, args.build)
    cpu = sorted(os.sched_getaffinity(0))[-1]
    best = None
    with tempfile.TemporaryDirectory(prefix="mc-validation-time-", dir="/tmp") as work:
        with open(os.path.join(work, "run.par"), "w") as fh:
            fh.write("\n".join(str(a) for a in answers) + "\n")
        for _ in range(repeats):
            t = time.perf_counter()
            subprocess.run(["taskset", "-c", str(cpu), exe, "run.par", "--quiet", "--threads",
                            "1"], cwd=work, check=True, capture_output=True)
            dt = time.perf_counter() - t
            best = dt if best is None else min(best, dt)
    return best


def per_separation(prog, make, count, args):
    """Time of one separation: a sweep of `count` less a sweep of one."""
    return (timed(prog, make(count), args) - timed(prog, make(1), args)) / (count - 1)


def count_text(n):
    return f"{n:,}".replace(",", " ")


def fmt_time(t):
    if t < 1e-3:
        return f"{t * 1e6:.0f} µs"
    if t < 1:
        return f"{t * 1e3:.1f} ms"
    return f"{t:.2f} s"


def costs(args):
    lines = []

    def vee_answers(ns, nm, sweep):
        return suite.vee_answers(0.5, 4, 0.01, 0, 0.2997925, ns, nm, None, sweep)

    base = timed("mcvee", vee_answers(10, 10, []), args)
    for ns in (250, 1000, 2000):
        t = timed("mcvee", vee_answers(ns, 10, []), args) - base
        lines.append(["`mcvee` self impedances (both dipoles)", f"NS = {ns}",
                      count_text(2 * (2 * ns) ** 2), fmt_time(t)])
    for nm in (10, 20, 50, 200):
        n = max(20, min(1000, int(4e7 / (2 * nm) ** 2)))
        t = per_separation("mcvee", lambda c: vee_answers(250, nm, [(90, 1, 1 + 0.002 * (c - 1),
                                                                     0.002, 2)] if c > 1 else
                                                          [(90, 1, 1, 1, 2)]), n, args)
        lines.append(["`mcvee` one separation", f"NM = {nm}", count_text((2 * nm) ** 2),
                      fmt_time(t)])
    # Side by side 0.012 to 0.019 λ: within four segments of NM = 50.
    t = per_separation("mcvee", lambda c: vee_answers(250, 50, [(90, 0.012, 0.012 + 0.0002 * (c - 1),
                                                                 0.0002, 2)] if c > 1 else
                                                      [(90, 0.012, 0.012, 1, 2)]), 20, args)
    lines.append(["`mcvee` one separation within four segments", "any NM", "graded panels",
                  fmt_time(t)])
    for name, prog, sizes, factor in (("`mcrect` 0.5 × 0.4 λ", "mcrect", (0.5, 0.4), 16),
                                      ("`mccirc` a = 0.2 λ", "mccirc", (0.2,), 1)):
        size_answers = [f"{s * LAMBDA_MM:.4f}" for s in sizes]
        for n in (11, 21, 41, 101):
            count = max(10, min(1000, int(4e7 / (factor * n * n))))

            def make(c, n=n):
                stop = 1 + 0.002 * (c - 1)
                return suite.patch_answers(3, size_answers, F_PATCH,
                                           [(0, 0, n, 1, stop if c > 1 else 1, 0.002, 2)])
            t = per_separation(prog, make, count, args)
            lines.append([f"{name} one separation", f"{n} points", count_text(factor * n * n),
                          fmt_time(t)])
        ex = extents(prog, sizes)[0]

        def near(c):
            return suite.patch_answers(3, size_answers, F_PATCH,
                                       [(0, 0, 21, ex + 0.002, ex + 0.002 + 0.001 * (c - 1),
                                         0.001, 2)])
        t = per_separation(prog, near, 20, args)
        lines.append([f"{name} one separation within five steps", "any points",
                      "graded panels", fmt_time(t)])
    return pages.table(["work", "choice", "field evaluations", "time on one core"], lines,
                       ["l", "l", "r", "r"])


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=None)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--no-times", action="store_true", help="leave the costs out")
    ap.add_argument("--write-page", action="store_true", help="put the tables into docs/physics.md")
    ap.add_argument("--check-page", action="store_true",
                    help="status 1 unless docs/physics.md holds these tables (not the times)")
    ap.add_argument("--check-times", action="store_true",
                    help="with --check-page, hold the times of this machine to the page too")
    args = ap.parse_args(argv)
    if args.check_times and not args.check_page:
        ap.error("--check-times goes with --check-page")
    blocks = {"self-points": self_points(args), "mutual-points": mutual_points(args)}
    blocks.update(patch_points(args))
    if not args.no_times and (args.check_times or not args.check_page):
        blocks["costs"] = costs(args)
    for name, block in blocks.items():
        print(f"\n{name}\n{block}")
    args.page = PAGE
    return pages.page_step(blocks, args)


if __name__ == "__main__":
    sys.exit(main())
