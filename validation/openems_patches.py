#!/usr/bin/env python3
"""Coupling of two microstrip patches from the FDTD solver openEMS.

    /usr/bin/python3 validation/openems_patches.py [--out DIR] [--work DIR]
                                                   [--threads 6] [--only NAME ...]
                                                   [--plane E|H] [--separations S ...]

Method
------
Full-wave reference for the patch programs: openEMS (Debian `openems`,
`python3-openems`), a finite-difference time-domain solver.

Model, lengths in mm: an infinite ground plane (the PEC boundary at the
bottom of the domain, z = 0), a substrate layer 0 < z < h that fills the
whole domain laterally up to the absorbing boundaries, and zero-thickness
PEC patches on top (z = h).  The patches (ELEMENTS):

  - rectangles (SUBSTRATES), W = 40 mm wide along y (the non-resonant
    dimension) and L long along x (the resonant dimension, so the E plane
    is the x axis), L set near a 3 GHz resonance for air and εr = 2.2;
  - a square (SQUARES), 46.4 mm in air;
  - a disc (DISCS) of radius 26.8 mm in air, a polygon of DISC_VERTICES
    sides, near its TM11 resonance at 3 GHz.

Each patch is fed by a 50 Ω lumped port from the ground to the patch, on
the patch's centre line y = yc at x = xc + feed_offset (feed_offset > 0,
towards +x, chosen for a resistance near 50 Ω at resonance; the same
offset on both patches, which are identical and identically oriented; on
the square and the disc the feed on y = yc leaves the mode turned a
quarter turn unexcited).  All other sides of the domain are 8-cell PML
absorbers, a margin of 30 mm (about λ0/3) away from the patches (and above
them).

Mesh, the same for every table: 1 mm or finer on and 3 mm around each
patch (across the disc's bounding square), with the edges of the
rectangles and the square meshed by the thirds rule (edge 1/3 of a cell
inside the metal); lines at the feed; graded (ratio 1.3) to at most λ/20
in the substrate (λ at 3 GHz in the substrate; λ0/20 in air) elsewhere; in
z, 4 cells in the substrate and graded to λ0/20 above.  Excitation: a
Gaussian pulse, centre 3 GHz, 20 dB half-bandwidth 1.5 GHz.  End
criterion, for every table: energy down by 60 dB (1e-6), with a cap of
400000 time steps.  The patches ring (Q about 30) and the coupled port's
signal decays far more slowly than the pulse: stopped at -40 dB its tail is
still 15 % of its peak and the coupling at f_r comes out 0.43 dB low (air,
E plane, 0.9 λ); at -50 dB 0.06 dB low; --study shows what -70 dB still
changes.

Runs:
  1. one patch alone: Z_in = U/I of the port over 2 to 4 GHz (1 MHz steps,
     refined around the peak); the resonance f_r is the frequency where
     Re Z_in is largest (Im Z_in's zero crossing is also written, for a
     look; the feed's inductance moves it up a little).  A patch already
     in the single table at --out keeps the f_r it has there, so that rows
     added later share the λ_r of the rows before them (the solver checks
     its end criterion at times of the clock, so a rerun stops some hundred
     steps earlier or later and may move f_r by 0.1 MHz).
  2. two patches, E plane (patch 2 displaced along x) and H plane (along
     y), at the centre separations of PAIRS (λ_r = c/f_r in free space,
     rounded to 0.1 mm): the rectangles 0.6, 0.9, 1.2 and 1.5 λ_r in both
     planes and 2 and 3 λ_r in the E plane, the square 0.6, 0.9 and 1.2
     λ_r, the disc 0.6 and 0.9 λ_r.  Port 1 is excited, port 2 is
     terminated in its 50 Ω.  The two patches are identical, so S22 = S11
     and S12 = S21 are used (exact by the mirror symmetry of the H plane
     pair and by reciprocity; for the E plane the feeds are not mirror
     images, and --check-symmetry runs the second excitation of the
     closest E-plane pair of each rectangle to show how well S22 = S11
     holds).

At f_r:  |S21| in dB, and from Y = Y0 (I - S)(I + S)^-1 (Y0 = 1/50 S)
the coupling with each port terminated in the conjugate of its own self
admittance, the figure the programs list:

    coupling_dB = 10 log10(4 G11 G22 |Y21|^2 /
                           |(Y11 + Y11*)(Y22 + Y22*) - Y12 Y21|^2),  G = Re Y.

Output (in --out, default validation/): openems_patches.csv (the
rectangles), openems_square.csv and openems_disc.csv, one row per
two-patch run: substrate, eps_r, thickness_mm, width_mm and length_mm (a
disc: radius_mm), feed_offset_mm, f_r_ghz, plane, separation_mm,
separation_lambda, s11_db, s21_db, coupling_db, y11_re, y11_im, y21_re,
y21_im (siemens, at the feeds), cells, timesteps (FDTD steps to the end
criterion), end_db (energy at the end, dB), seconds.  The single-patch
results go to openems_single.csv (openems_disc_single.csv for the disc).
Each table is written by merging: the rows of the runs made replace those
of the same patch, plane and separation, and the others stay, so that
--only, --plane and --separations add a few runs to a table.

--study runs the air patch and its E-plane pair at 0.9 λ again with a
finer mesh (0.7 mm, 6 cells across the substrate), with a 45 mm margin,
and on to -70 dB, and prints how far each moves f_r and the coupling.

Every run writes only into its own folder under --work (default
/tmp/mc-validation-openems); the results of a finished run are kept there
(result.json) and reused, so an interrupted sweep goes on where it
stopped (--fresh starts again).  Uses at most --threads threads (6).
About 1 to 4 min per run on 6 threads of a shared machine: the 20 runs
of the rectangles at 0.6 to 1.5 λ (28 with --check-symmetry and --study)
an hour to an hour and a half; the square, the disc and the far E plane
another 19 runs, about an hour on two processes of 3 threads each.

Needs: openems, python3-openems, python3-numpy (Debian).  This openEMS
build's Python code still uses np.float, which numpy 1.24 removed, so
numpy.float is set back to float before openEMS and CSXCAD are imported.
"""
import argparse
import csv
import json
import math
import os
import shutil
import sys
import time

import numpy as np

np.float = float  # the openEMS/CSXCAD Python code of this build uses np.float
from CSXCAD import ContinuousStructure  # noqa: E402
from openEMS import openEMS  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoport  # noqa: E402

C0 = 299.792458  # mm·GHz
Z0 = 50.0
F0, FC = 3.0e9, 1.5e9        # Gaussian pulse: centre and 20 dB half-bandwidth (Hz)
END_CRITERION = 1e-6         # -60 dB (see the docstring)
MAX_STEPS = 400000
MARGIN = 30.0                # mm from the patches to the PML (sides and top)
PML_CELLS = 8
FINE = 1.0                   # mm, on and around the patches
RATIO = 1.3                  # grading of the mesh
SUB_CELLS = 4                # cells across the substrate
SEPARATIONS = (0.6, 0.9, 1.2, 1.5)  # in λ_r

# Patches near a 3 GHz resonance.  Rectangles and the square: L from the
# usual fringing-field estimate (effective permittivity and edge extension
# for the width W, h = 1.5 mm); the disc: the radius of the TM11 mode, its
# effective radius 1.8412 c / (2 pi f) less the fringing extension.  The
# resonance used is the solver's own (run 1).  feed_offset (from the patch
# centre along +x) gives a resistance near 50 Ω at resonance.
SUBSTRATES = {
    "air": dict(eps_r=1.0, h=1.5, W=40.0, L=46.4, feed_offset=6.0),
    "eps2.2": dict(eps_r=2.2, h=1.5, W=40.0, L=31.9, feed_offset=5.2),
}
SQUARES = {
    "square-air": dict(eps_r=1.0, h=1.5, W=46.4, L=46.4, feed_offset=6.6),
}
DISCS = {
    "disc-air": dict(eps_r=1.0, h=1.5, radius=26.8, feed_offset=8.0, shape="disc"),
}
ELEMENTS = {**SUBSTRATES, **SQUARES, **DISCS}
# The table each element's pairs go to, and its separations (λ_r) per plane.
TABLES = {"air": "openems_patches", "eps2.2": "openems_patches",
          "square-air": "openems_square", "disc-air": "openems_disc"}
PAIRS = {
    "air": {"E": SEPARATIONS + (2.0, 3.0), "H": SEPARATIONS},
    "eps2.2": {"E": SEPARATIONS + (2.0, 3.0), "H": SEPARATIONS},
    "square-air": {"E": (0.6, 0.9, 1.2), "H": (0.6, 0.9, 1.2)},
    "disc-air": {"E": (0.6, 0.9), "H": (0.6, 0.9)},
}
DISC_VERTICES = 180  # the disc's outline, a polygon


def half_sizes(sub):
    """Half the patch's extent along x and along y (mm)."""
    if sub.get("shape") == "disc":
        return sub["radius"], sub["radius"]
    return sub["L"] / 2, sub["W"] / 2


def _uniform(a, b, res):
    n = max(1, int(math.ceil((b - a) / res - 1e-9)))
    return list(np.linspace(a, b, n + 1))


def patch_lines(lo, hi, feed=None, res=FINE, around=3):
    """Mesh lines across one patch edge to edge (thirds rule at the edges),
    `around` cells beyond each edge, and a line at `feed` if given."""
    inner = _uniform(lo + res / 3, hi - res / 3, res)
    if feed is not None:
        k = int(np.argmin([abs(x - feed) for x in inner]))
        if 0 < k < len(inner) - 1:
            inner[k] = feed
        else:
            inner.append(feed)
    out = [lo - 2 * res / 3 - i * res for i in range(around)]
    out += [hi + 2 * res / 3 + i * res for i in range(around)]
    return out + inner


def build(sim_path, sub, patches, excite, threads, fine=FINE, margin=MARGIN, sub_cells=SUB_CELLS,
          end=END_CRITERION):
    """Sets up one openEMS run.  patches: [(xc, yc)], one port per patch,
    port `excite` (1-based) excited.  Returns (FDTD, CSX, ports, cells)."""
    eps, h, off = sub["eps_r"], sub["h"], sub["feed_offset"]
    hx, hy = half_sizes(sub)
    lam0 = C0 / (F0 / 1e9)
    max_xy = lam0 / math.sqrt(eps) / 20.0
    max_z = lam0 / 20.0

    FDTD = openEMS(NrTS=MAX_STEPS, EndCriteria=end)
    FDTD.SetGaussExcite(F0, FC)
    FDTD.SetBoundaryCond(["PML_8", "PML_8", "PML_8", "PML_8", "PEC", "PML_8"])
    CSX = ContinuousStructure()
    FDTD.SetCSX(CSX)
    grid = CSX.GetGrid()
    grid.SetDeltaUnit(1e-3)

    xs = [p[0] for p in patches]
    ys = [p[1] for p in patches]
    x0, x1 = min(xs) - hx - margin, max(xs) + hx + margin
    y0, y1 = min(ys) - hy - margin, max(ys) + hy + margin
    z1 = h + margin

    xl, yl = [x0, x1], [y0, y1]
    for xc, yc in patches:
        xl += patch_lines(xc - hx, xc + hx, feed=xc + off, res=fine)
        yl += patch_lines(yc - hy, yc + hy, feed=yc, res=fine)
    zl = list(np.linspace(0.0, h, sub_cells + 1)) + [z1]
    grid.SetLines("x", sorted(set(round(v, 6) for v in xl)))
    grid.SetLines("y", sorted(set(round(v, 6) for v in yl)))
    grid.SetLines("z", zl)
    grid.SmoothMeshLines("x", max_xy, RATIO)
    grid.SmoothMeshLines("y", max_xy, RATIO)
    grid.SmoothMeshLines("z", max_z, RATIO)
    # The PML takes the outermost cells: add them outside the margin.
    for ny, lo, hi, step in (("x", x0, x1, max_xy), ("y", y0, y1, max_xy)):
        for i in range(1, PML_CELLS + 1):
            grid.AddLine(ny, lo - i * step)
            grid.AddLine(ny, hi + i * step)
    for i in range(1, PML_CELLS + 1):
        grid.AddLine("z", z1 + i * max_z)

    big = 1e4
    if eps != 1.0:
        substrate = CSX.AddMaterial("substrate", epsilon=eps)
        substrate.AddBox([-big, -big, 0.0], [big, big, h], priority=0)
    metal = CSX.AddMetal("patch")
    ports = []
    fx = np.array(grid.GetLines("x"))
    fy = np.array(grid.GetLines("y"))
    for n, (xc, yc) in enumerate(patches, start=1):
        if sub.get("shape") == "disc":
            t = np.linspace(0.0, 2 * np.pi, DISC_VERTICES, endpoint=False)
            outline = np.array([xc + hx * np.cos(t), yc + hx * np.sin(t)])
            metal.AddPolygon(outline, "z", h, priority=10)
        else:
            metal.AddBox([xc - hx, yc - hy, h], [xc + hx, yc + hy, h], priority=10)
        xf = float(fx[np.argmin(abs(fx - (xc + off)))])
        yf = float(fy[np.argmin(abs(fy - yc))])
        assert abs(xf - (xc + off)) < 1e-6 and abs(yf - yc) < 1e-6, "feed not on a mesh line"
        ports.append(FDTD.AddLumpedPort(n, Z0, [xf, yf, 0.0], [xf, yf, h], "z",
                                        1.0 if n == excite else 0.0, priority=5))
    cells = (len(grid.GetLines("x")) - 1) * (len(grid.GetLines("y")) - 1) * \
        (len(grid.GetLines("z")) - 1)
    return FDTD, CSX, ports, cells


def _spectrum(t, v, freq):
    """Single-sided DFT of a sampled pulse, as openEMS's own utilities do."""
    out = np.empty(len(freq), dtype=complex)
    dt = t[1] - t[0]
    for k in range(0, len(freq), 64):
        f = freq[k:k + 64, None]
        out[k:k + 64] = 2 * dt * (np.exp(-2j * np.pi * f * t[None, :]) @ v)
    return out


def port_waves(sim_path, number, freq):
    """Total voltage and current of lumped port `number` at `freq` (Hz)."""
    u = np.loadtxt(os.path.join(sim_path, f"port_ut_{number}"), comments="%")
    i = np.loadtxt(os.path.join(sim_path, f"port_it_{number}"), comments="%")
    return _spectrum(u[:, 0], u[:, 1], freq), _spectrum(i[:, 0], i[:, 1], freq), len(u)


def _timesteps(sim_path):
    """The number of FDTD time steps the run took, from its log."""
    with open(os.path.join(sim_path, "solver.log"), errors="replace") as fh:
        for line in fh:
            if line.startswith("Time for ") and " iterations" in line:
                return int(line.split()[2])
    return None


def run(name, sub, patches, excite, work, threads, fresh, **mesh):
    """One solver run in work/name; returns its time signals' spectra on a
    coarse grid and the run's statistics (cached in result.json)."""
    sim_path = os.path.join(work, name)
    cache = os.path.join(sim_path, "result.json")
    # A cached result counts only for the same model and settings.
    key = json.dumps([sub, patches, excite, mesh, FINE, MARGIN, SUB_CELLS, RATIO, F0, FC,
                      END_CRITERION, MAX_STEPS, PML_CELLS], sort_keys=True)
    if not fresh and os.path.exists(cache):
        with open(cache) as fh:
            old = json.load(fh)
        if old.get("key") == key:
            old["timesteps"] = _timesteps(sim_path)
            return old
    if os.path.isdir(sim_path):
        shutil.rmtree(sim_path)
    os.makedirs(sim_path)
    FDTD, CSX, ports, cells = build(sim_path, sub, patches, excite, threads, **mesh)
    start = time.time()
    cwd = os.getcwd()
    os.chdir(sim_path)  # nothing may land outside the run's folder
    try:
        with open(os.path.join(sim_path, "solver.log"), "w") as log:
            sys.stdout.flush()
            saved = os.dup(1), os.dup(2)
            os.dup2(log.fileno(), 1)
            os.dup2(log.fileno(), 2)
            try:
                FDTD.Run(sim_path, cleanup=False, verbose=1, numThreads=threads)
            finally:
                os.dup2(saved[0], 1)
                os.dup2(saved[1], 2)
                os.close(saved[0])
                os.close(saved[1])
    finally:
        os.chdir(cwd)
    seconds = time.time() - start
    with open(os.path.join(sim_path, "solver.log"), errors="replace") as fh:
        log = fh.read()
    end_db = None
    for line in log.splitlines():
        # progress lines: "... energy: 1.2e-05 (- 42.3dB) ..."
        if "dB)" in line and "(-" in line:
            try:
                end_db = -float(line.split("(-")[1].split("dB")[0])
            except ValueError:
                pass
    freq = np.arange(2.0e9, 4.0e9 + 1, 1e6)
    result = {"name": name, "key": key, "cells": cells, "seconds": seconds, "end_db": end_db,
              "patches": patches, "excite": excite, "freq": freq.tolist(), "ports": []}
    for n in range(1, len(patches) + 1):
        u, i, _ = port_waves(sim_path, n, freq)
        result["ports"].append({"u": [[c.real, c.imag] for c in u],
                                "i": [[c.real, c.imag] for c in i]})
    result["timesteps"] = _timesteps(sim_path)
    # Keep the folder small: the field-free probe files are all that is read.
    with open(cache, "w") as fh:
        json.dump(result, fh)
    return result


def _c(pairs):
    return np.array([complex(a, b) for a, b in pairs])


def waves(result, freq=None):
    """Incident and reflected power waves (a, b) of every port."""
    out = []
    for p in result["ports"]:
        u, i = _c(p["u"]), _c(p["i"])
        a = 0.5 * (u + Z0 * i) / math.sqrt(Z0)
        b = 0.5 * (u - Z0 * i) / math.sqrt(Z0)
        out.append((a, b))
    return out


def resonance(result):
    """f_r (Hz) where Re Z_in is largest, refined by a parabola through the
    1 MHz samples; also Z_in there and Im Z_in's zero crossing nearby."""
    f = np.array(result["freq"])
    z = _c(result["ports"][0]["u"]) / _c(result["ports"][0]["i"])
    k = int(np.argmax(z.real))
    if 0 < k < len(f) - 1:
        y0, y1, y2 = z.real[k - 1:k + 2]
        d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2)
        fr = f[k] + d * (f[1] - f[0])
    else:
        fr = f[k]
    cross = [f[j] - z.imag[j] * (f[j + 1] - f[j]) / (z.imag[j + 1] - z.imag[j])
             for j in range(len(f) - 1) if z.imag[j] * z.imag[j + 1] < 0]
    fx = min(cross, key=lambda c: abs(c - fr)) if cross else float("nan")
    zr = np.interp(fr, f, z.real) + 1j * np.interp(fr, f, z.imag)
    return fr, zr, fx


def s_at(result, fr):
    """S11 and S21 at fr from a run with port 1 excited."""
    (a1, b1), (a2, b2) = waves(result)
    f = np.array(result["freq"])
    s11 = b1 / a1
    s21 = b2 / a1
    interp = lambda s: np.interp(fr, f, s.real) + 1j * np.interp(fr, f, s.imag)  # noqa: E731
    return interp(s11), interp(s21)


SINGLE_COLUMNS = ["substrate", "eps_r", "thickness_mm", "width_mm", "length_mm",
                  "feed_offset_mm", "f_r_ghz", "zin_re_at_f_r", "zin_im_at_f_r",
                  "im_zin_zero_ghz", "cells", "timesteps", "end_db", "seconds"]
PAIR_COLUMNS = ["substrate", "eps_r", "thickness_mm", "width_mm", "length_mm", "feed_offset_mm",
                "f_r_ghz", "plane", "separation_mm", "separation_lambda", "s11_db", "s21_db",
                "coupling_db", "y11_re", "y11_im", "y21_re", "y21_im", "cells", "timesteps",
                "end_db", "seconds"]
# A disc has a radius instead of a length and a width.
DISC_SINGLE_COLUMNS = [c if c != "width_mm" else "radius_mm" for c in SINGLE_COLUMNS
                       if c != "length_mm"]
DISC_PAIR_COLUMNS = [c if c != "width_mm" else "radius_mm" for c in PAIR_COLUMNS
                     if c != "length_mm"]


def size_columns(sub):
    if sub.get("shape") == "disc":
        return {"radius_mm": sub["radius"]}
    return {"width_mm": sub["W"], "length_mm": sub["L"]}


def merge_rows(path, rows, cols, key):
    """Writes rows into the table at path, replacing the rows of the same
    key and keeping the others, so that a run of a few cases leaves the
    rest of the table as it was.  Rows stay in the order of the table,
    new ones after them."""
    old = []
    if os.path.exists(path):
        with open(path, newline="") as fh:
            old = list(csv.DictReader(fh))
    new = {key(r): r for r in rows}
    out = [new.pop(key(r), r) for r in old]
    out += list(new.values())
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=cols, extrasaction="ignore")
        w.writeheader()
        w.writerows(out)
    print(f"wrote {path}")


def study(args):
    """How far the mesh, the margin and the end criterion move the answers:
    the air patch alone and the E-plane pair at 0.9 λ, with the patch mesh
    0.7 mm and 6 cells across the substrate, with a margin of 45 mm to the
    absorbers, and with the run going on until the energy is down 70 dB."""
    sub = SUBSTRATES["air"]
    print("\nMesh and margin study (air patch, E plane, 0.9 λ):", flush=True)
    base = None
    for label, mesh in (("as used", {}), ("finer mesh", dict(fine=0.7, sub_cells=6)),
                        ("margin 45 mm", dict(margin=45.0)), ("to -70 dB", dict(end=1e-7))):
        tag = "" if not mesh else "-" + "-".join(f"{k}{v:g}" for k, v in mesh.items())
        single = run(f"air-single{tag}", sub, [(0.0, 0.0)], 1, args.work, args.threads,
                     args.fresh, **mesh)
        fr, zr, _ = resonance(single)
        if base is None:
            d = round(0.9 * C0 / (fr / 1e9), 1)
        pair = run(f"air-E-{d:g}{tag}", sub, [(0.0, 0.0), (d, 0.0)], 1, args.work, args.threads,
                   args.fresh, **mesh)
        s11, s21 = s_at(pair, fr)
        cdb = twoport.coupling_db_from_y(twoport.y_from_s(np.array([[s11, s21], [s21, s11]]), Z0))
        line = (f"  {label:>12}: f_r {fr / 1e9:.4f} GHz, Z_in {zr.real:.1f}{zr.imag:+.1f}j ohm, "
                f"|S21| {20 * math.log10(abs(s21)):.3f} dB, coupling {cdb:.3f} dB "
                f"({pair['cells']} cells, {pair['seconds']:.0f} s)")
        if base is None:
            base = (fr, cdb)
        else:
            line += f"; moves f_r {(fr - base[0]) / 1e6:+.1f} MHz, coupling {cdb - base[1]:+.3f} dB"
        print(line, flush=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=here)
    ap.add_argument("--work", default="/tmp/mc-validation-openems")
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--only", choices=list(ELEMENTS), nargs="+", default=None,
                    help="these patches only (all by default)")
    ap.add_argument("--plane", choices=("E", "H"), default=None, help="this plane only")
    ap.add_argument("--separations", type=float, nargs="+", default=None,
                    help="these separations (λ_r) only, of those in PAIRS")
    ap.add_argument("--single-only", action="store_true", help="only the resonance runs")
    ap.add_argument("--check-symmetry", action="store_true")
    ap.add_argument("--fresh", action="store_true", help="ignore the results of earlier runs")
    ap.add_argument("--study", action="store_true",
                    help="air patch, E plane 0.9 λ: again with a finer mesh and a wider margin")
    args = ap.parse_args(argv)
    if not args.work.startswith("/tmp/"):
        ap.error("--work must be a folder under /tmp")
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)

    # A patch already in the single tables keeps the resonance it has there,
    # so that rows added later share the λ_r of the rows before them (the
    # solver checks its end criterion at times of the clock, so a rerun
    # stops a few hundred steps earlier or later and can move f_r by 0.1 MHz).
    known = {}
    for name in ("openems_single.csv", "openems_disc_single.csv"):
        path = os.path.join(args.out, name)
        if os.path.exists(path):
            with open(path, newline="") as fh:
                known.update({r["substrate"]: float(r["f_r_ghz"]) * 1e9 for r in csv.DictReader(fh)})

    singles, pairs = [], {}
    for sname, sub in ELEMENTS.items():
        if args.only and sname not in args.only:
            continue
        res = run(f"{sname}-single", sub, [(0.0, 0.0)], 1, args.work, args.threads, args.fresh)
        fr, zr, fx = resonance(res)
        if sname in known and abs(known[sname] - fr) > 0.5e6:
            print(f"{sname}: f_r of this run {fr / 1e9:.4f} GHz is off the table's "
                  f"{known[sname] / 1e9:.4f} GHz by more than the solver's spread", flush=True)
        fr = known.get(sname, fr)
        lam = C0 / (fr / 1e9)
        base = {"substrate": sname, "eps_r": sub["eps_r"], "thickness_mm": sub["h"],
                **size_columns(sub), "feed_offset_mm": sub["feed_offset"],
                "f_r_ghz": f"{fr / 1e9:.4f}"}
        if sname not in known:  # a patch in the table keeps its row there
            singles.append({**base, "zin_re_at_f_r": f"{zr.real:.2f}",
                            "zin_im_at_f_r": f"{zr.imag:.2f}", "im_zin_zero_ghz": f"{fx / 1e9:.4f}",
                            "cells": res["cells"], "timesteps": res["timesteps"],
                            "end_db": res["end_db"], "seconds": f'{res["seconds"]:.0f}'})
        print(f"{sname}: f_r = {fr / 1e9:.4f} GHz (Re Z_in peak), Z_in = {zr:.1f} ohm, "
              f"Im Z_in = 0 at {fx / 1e9:.4f} GHz, λ_r = {lam:.2f} mm, "
              f"{res['cells']} cells, {res['seconds']:.0f} s", flush=True)
        if args.single_only:
            continue
        for plane in ("E", "H"):
            if args.plane and plane != args.plane:
                continue
            for k in PAIRS[sname][plane]:
                if args.separations and not any(abs(k - s) < 1e-9 for s in args.separations):
                    continue
                d = round(k * lam, 1)
                p2 = (d, 0.0) if plane == "E" else (0.0, d)
                res2 = run(f"{sname}-{plane}-{d:g}", sub, [(0.0, 0.0), p2], 1, args.work,
                           args.threads, args.fresh)
                s11, s21 = s_at(res2, fr)
                S = np.array([[s11, s21], [s21, s11]])  # identical patches: S22 = S11, S12 = S21
                Y = twoport.y_from_s(S, Z0)
                cdb = twoport.coupling_db_from_y(Y)
                pairs.setdefault(TABLES[sname], []).append(
                    {**base, "plane": plane, "separation_mm": f"{d:g}",
                     "separation_lambda": f"{d / lam:.4f}",
                     "s11_db": f"{20 * math.log10(abs(s11)):.3f}",
                     "s21_db": f"{20 * math.log10(abs(s21)):.3f}",
                     "coupling_db": f"{cdb:.3f}",
                     "y11_re": f"{Y[0, 0].real:.6e}", "y11_im": f"{Y[0, 0].imag:.6e}",
                     "y21_re": f"{Y[1, 0].real:.6e}", "y21_im": f"{Y[1, 0].imag:.6e}",
                     "cells": res2["cells"], "timesteps": res2["timesteps"],
                     "end_db": res2["end_db"], "seconds": f'{res2["seconds"]:.0f}'})
                print(f"  {plane} {d:g} mm ({d / lam:.3f} λ): |S21| {20 * math.log10(abs(s21)):.2f} dB,"
                      f" coupling {cdb:.2f} dB, |S11| {20 * math.log10(abs(s11)):.2f} dB, "
                      f"{res2['cells']} cells, {res2['timesteps']} steps, end {res2['end_db']} dB, "
                      f"{res2['seconds']:.0f} s", flush=True)
            if args.check_symmetry and plane == "E" and sname in SUBSTRATES:
                d = round(SEPARATIONS[0] * lam, 1)
                r2 = run(f"{sname}-E-{d:g}-port2", sub, [(0.0, 0.0), (d, 0.0)], 2, args.work,
                         args.threads, args.fresh)
                r1 = run(f"{sname}-E-{d:g}", sub, [(0.0, 0.0), (d, 0.0)], 1, args.work,
                         args.threads, args.fresh)
                s11, s21 = s_at(r1, fr)
                (a1, b1), (a2, b2) = waves(r2)
                f = np.array(r2["freq"])
                s22 = np.interp(fr, f, (b2 / a2).real) + 1j * np.interp(fr, f, (b2 / a2).imag)
                s12 = np.interp(fr, f, (b1 / a2).real) + 1j * np.interp(fr, f, (b1 / a2).imag)
                Sf = np.array([[s11, s12], [s21, s22]])
                cf = twoport.coupling_db_from_y(twoport.y_from_s(Sf, Z0))
                cs = twoport.coupling_db_from_y(twoport.y_from_s(
                    np.array([[s11, s21], [s21, s11]]), Z0))
                print(f"  symmetry, E {d:g} mm: |S22 - S11| = {abs(s22 - s11):.4f}, "
                      f"|S12 - S21| = {abs(s12 - s21):.4f}; coupling {cf:.3f} dB from the full S, "
                      f"{cs:.3f} dB with S22 = S11", flush=True)

    if args.study:
        study(args)

    def by_name(r):
        return r["substrate"]

    def by_case(r):
        return (r["substrate"], r["plane"], r["separation_mm"])

    rect_singles = [r for r in singles if "radius_mm" not in r]
    disc_singles = [r for r in singles if "radius_mm" in r]
    if rect_singles:
        merge_rows(os.path.join(args.out, "openems_single.csv"), rect_singles, SINGLE_COLUMNS,
                   by_name)
    if disc_singles:
        merge_rows(os.path.join(args.out, "openems_disc_single.csv"), disc_singles,
                   DISC_SINGLE_COLUMNS, by_name)
    for table, rows in pairs.items():
        cols = DISC_PAIR_COLUMNS if table == "openems_disc" else PAIR_COLUMNS
        merge_rows(os.path.join(args.out, f"{table}.csv"), rows, cols, by_case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
