#!/usr/bin/env python3
"""The suite's scan against its references: NEC-2 arrays of dipoles and
the infinite array.

    /usr/bin/python3 validation/compare_scan.py [--build DIR] [--threads N]
                                                [--out DIR] [--check]
                                                [--write-page | --check-page]

Each case is run through `mcarray`, from a TOML file written into a
scratch folder, and read back from its scan CSV file (every value in full
double precision); the references are the committed tables of
validation/results/, made by nec_arrays.py and floquet.py.

- NEC-2 (nec_scan.csv): the line of 11 half-wave dipoles side by side
  0.5 λ apart (H plane) and the 3 × 3 grid 0.7 λ × 0.5 λ (E and H planes),
  θ from 0° to 75° in steps of 5°, both drives, each port referred to the
  conjugate of its own isolated self impedance (each model its own: NEC's
  99.5 + j46.4 Ω, the suite's 73.06 + j40.64 Ω). Compared: |Γ| of every
  element, and the array's mismatch efficiency.
- The infinite line of dipoles (floquet_dipole_line.csv): the centre of a
  line of LONG_LINE dipoles 0.5 λ apart, H plane, θ from 0° to 75°.
  Imposed currents: the centre's active impedance is the infinite line's
  Fourier series cut at the line's ends, so R and X are compared. Both
  drives: |Γ| against the infinite line's (the excitation of an infinite
  array is an eigenvector of its matrix, so the drives give one Γ there).
- The infinite grid of square patches (floquet_square_patches.csv): the
  centre of a PATCH_GRID × PATCH_GRID grid of squares 0.35 λ on a side in
  0.5 λ × 0.5 λ cells, imposed voltages, θ from 0° to 40° in the E (φ =
  0°), D (45°) and H (90°) planes: the active conductance over the
  patch's own, Re Y_c / G, against the infinite array's G / G_iso. A
  uniformly driven grid's centre converges slowly and not monotonically
  (a two-dimensional Fourier series whose terms fall as 1/r); under the
  suite's cosine taper with no pedestal its local excitation is smooth,
  and the centre is the infinite array's element.

--check returns status 1 when an agreement is worse than the bound held
(BOUNDS: the measured difference with a margin, explained there).
--write-page puts the tables into docs/array.md between their markers,
and the scan pages and apertures of the examples PLOTTED, as mcarray
draws them, into docs/array/; --check-page returns status 1 unless the
page holds the tables.

Takes about 10 s on 4 threads.  Needs numpy and the build's mcarray.
"""
import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402
import suite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(HERE, "results")
PAGE = os.path.join(suite.ROOT, "docs", "array.md")

F_DIPOLE = 0.2997925        # GHz: a wavelength of 1 m
F_PATCH = 4.8               # GHz
LAMBDA_PATCH = 0.2997925 / F_PATCH
DIPOLE = ('[element]\ntype = "vee"\nlength_m = 0.5\ndiameter_m = 0.01\n'
          f'frequency_ghz = {F_DIPOLE}\nself_points = 250\nmutual_points = 50\n')
PATCH = ('[element]\ntype = "square"\n'
         f'length_m = {0.35 * LAMBDA_PATCH!r}\nfrequency_ghz = {F_PATCH}\npoints = 11\n')

NEC_ARRAYS = {"line11": (1, 11, 0.0, 0.5, {"H": 90.0}),
              "grid3x3": (3, 3, 0.7, 0.5, {"E": 0.0, "H": 90.0})}
DRIVES = {"currents": "imposed", "generators": "generators"}
LONG_LINE = 1001
TAPERED_LINE = 2001
PATCH_GRID = 81
PATCH_PLANES = {"E": 0.0, "D": 45.0, "H": 90.0}
DRIVE_THETAS = [0.0, 30.0, 45.0, 60.0, 75.0]
PLOTS = os.path.join(suite.ROOT, "docs", "array")
# The examples whose scan page and aperture docs/array.md shows.
PLOTTED = ("scan_dipole_line", "scan_dipole_grid", "scan_patch_grid")


def mcarray(work, name, layout, scan, element, build, threads):
    """The scan CSV of one mcarray run, as {column: array (directions,
    elements)} (the drive column left out)."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    with open(os.path.join(folder, "a.toml"), "w", encoding="ascii") as fh:
        fh.write(element + "[layout]\n" + layout + "[scan]\n" + scan
                 + '[output]\nscan_csv = "scan.csv"\n')
    cmd = [os.path.abspath(suite.program_path("mcarray", build)), "a.toml", "--quiet", "--threads", str(threads)]
    proc = subprocess.run(cmd, cwd=folder, capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError(f"mcarray exited with status {proc.returncode} in {folder}:\n"
                           f"{proc.stderr[-2000:]}")
    with open(os.path.join(folder, "scan.csv"), newline="") as fh:
        rows = list(csv.DictReader(fh))
    n = max(int(r["element"]) for r in rows)
    return {k: np.array([float(r[k]) for r in rows]).reshape(-1, n)
            for k in rows[0] if k != "drive"}


def read_table(name):
    with open(os.path.join(RESULTS, name), newline="") as fh:
        return list(csv.DictReader(fh))


def nec_cases(work, build, threads):
    """{(array, drive, plane): (suite, NEC)}, each {column: (θ, elements)}."""
    ref = read_table("nec_scan.csv")
    out = {}
    for name, (nx, ny, dx, dy, planes) in NEC_ARRAYS.items():
        layout = f"nx = {nx}\nny = {ny}\ndy_m = {dy}\n" + (f"dx_m = {dx}\n" if nx > 1 else "")
        for drive, how in DRIVES.items():
            phis = ", ".join(f"{p:g}" for p in planes.values())
            scan = ("theta_deg = { from = 0, to = 75, step = 5 }\n"
                    f'phi_deg = [{phis}]\ndrive = "{how}"\nz0_ohm = "conjugate"\n')
            s = mcarray(work, f"{name}-{drive}", layout, scan, DIPOLE, build, threads)
            for k, plane in enumerate(planes):
                rows = [r for r in ref if (r["array"], r["drive"], r["plane"]) == (name, drive,
                                                                                    plane)]
                n = nx * ny
                nec = {c: np.array([float(r[c]) for r in rows]).reshape(-1, n)
                       for c in ("theta_deg", "element", "x_m", "y_m", "abs_gamma",
                                 "mismatch_efficiency")}
                ours = {c: v[16 * k:16 * (k + 1)] for c, v in s.items()}
                for c in ("theta_deg", "element"):
                    assert np.array_equal(ours[c], nec[c]), (name, drive, plane, c)
                for c in ("x_m", "y_m"):
                    assert np.allclose(ours[c], nec[c], atol=1e-12), (name, drive, plane, c)
                out[(name, drive, plane)] = (ours, nec)
    return out


def line_cases(work, build, threads):
    """The centre of the long lines: {case: {column: (θ,)}} for the
    uniform line of LONG_LINE under both drives and the tapered line of
    TAPERED_LINE with imposed currents; and the infinite line's table."""
    ref = read_table("floquet_dipole_line.csv")
    runs = {"currents": (LONG_LINE, "imposed", ""), "generators": (LONG_LINE, "generators", ""),
            "tapered": (TAPERED_LINE, "imposed", 'taper = "cosine"\npedestal_db = -300\n')}
    out = {}
    for case, (n, how, taper) in runs.items():
        scan = ("theta_deg = { from = 0, to = 75, step = 5 }\nphi_deg = 90\n" + taper
                + f'drive = "{how}"\nz0_ohm = "conjugate"\n')
        s = mcarray(work, f"line-{case}", f"nx = 1\nny = {n}\ndy_m = 0.5\n", scan, DIPOLE,
                    build, threads)
        out[case] = {k: v[:, n // 2] for k, v in s.items()}
    inf = {k: np.array([float(r[k]) for r in ref]) for k in ref[0]}
    assert np.array_equal(out["currents"]["theta_deg"], inf["theta_deg"])
    return out, inf


def drives_21(work, build, threads):
    """The centre of 21 dipoles 0.5 λ apart, H plane, under both drives:
    {drive: {column: (θ,)}} at DRIVE_THETAS."""
    out = {}
    thetas = ", ".join(f"{t:g}" for t in DRIVE_THETAS)
    for drive, how in DRIVES.items():
        scan = f'theta_deg = [{thetas}]\nphi_deg = 90\ndrive = "{how}"\n'
        s = mcarray(work, f"line21-{drive}", "nx = 1\nny = 21\ndy_m = 0.5\n", scan, DIPOLE,
                    build, threads)
        out[drive] = {k: v[:, 10] for k, v in s.items()}
    return out


def drives_table(d21, inf):
    rows = []
    for j, t in enumerate(DRIVE_THETAS):
        k = list(inf["theta_deg"]).index(t)
        r = [f"{t:g}"]
        for drive in DRIVES:
            q = d21[drive]
            r += [f"{q['re_z_ohm'][j]:.2f} {q['im_z_ohm'][j]:+.2f}j".replace("-", "−"),
                  f"{q['abs_gamma'][j]:.3f}"]
        r += [f"{inf['r_ohm'][k]:.2f} {inf['x_ohm'][k]:+.2f}j".replace("-", "−"),
              f"{inf['abs_gamma'][k]:.3f}"]
        rows.append(r)
    return pages.table(["θ (°)", "Z, imposed currents (Ω)", "abs Γ", "Z, generators (Ω)",
                        "abs Γ", "Z, infinite line (Ω)", "abs Γ"], rows)


def draw_plots(_, args):
    """The worked examples' pages, as mcarray draws them, into args.plots."""
    work = tempfile.mkdtemp(prefix="mc-validation-scan-plots-", dir="/tmp")
    try:
        exe = os.path.abspath(suite.program_path("mcarray", args.build))
        for name in PLOTTED:
            toml = os.path.join(suite.ROOT, "examples", name + ".toml")
            proc = subprocess.run([exe, toml, "--quiet", "--threads", str(args.threads)],
                                  cwd=work, capture_output=True, text=True)
            if proc.returncode != 0:
                raise RuntimeError(f"mcarray {toml}: {proc.stderr[-2000:]}")
            os.makedirs(args.plots, exist_ok=True)
            for page in (name + ".plt.svg", name + "_aperture.plt.svg"):
                shutil.copyfile(os.path.join(work, page), os.path.join(args.plots, page))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def patch_cases(work, build, threads):
    """The centre of the tapered patch grid, Re Y_c / G, and the infinite
    grid's G / G_iso, each {plane: (θ,)}; the θ; G of one patch alone and
    the table's G_iso (S)."""
    ref = read_table("floquet_square_patches.csv")
    n = PATCH_GRID
    layout = f"nx = {n}\nny = {n}\ndx_wavelengths = 0.5\ndy_wavelengths = 0.5\n"
    phis = ", ".join(f"{p:g}" for p in PATCH_PLANES.values())
    scan = ("theta_deg = { from = 0, to = 40, step = 5 }\n"
            f'phi_deg = [{phis}]\ntaper = "cosine"\npedestal_db = -300\n'
            'drive = "imposed"\nz0_ohm = "conjugate"\n')
    s = mcarray(work, "patches", layout, scan, PATCH, build, threads)
    # One patch alone: its active admittance is its own G.
    one = mcarray(work, "patch", "nx = 1\nny = 1\n", 'theta_deg = 0\ndrive = "imposed"\n',
                  PATCH, build, threads)
    g = float(one["re_y_s"][0, 0])
    c = n // 2 + n * (n // 2)
    theta = s["theta_deg"][:9, 0]
    ours, inf = {}, {}
    for k, plane in enumerate(PATCH_PLANES):
        rows = [r for r in ref if r["plane"] == plane]
        assert [float(r["theta_deg"]) for r in rows] == list(theta)
        inf[plane] = np.array([float(r["g_over_g_iso"]) for r in rows])
        ours[plane] = s["re_y_s"][9 * k:9 * (k + 1), c] / g
    return ours, inf, theta, g, float(ref[0]["g_iso_s"])


def measure(nec, line, inf, patches, pinf, g, g_iso):
    """{bound name: (measured, where)} for every agreement of BOUNDS."""
    m = {}
    for (name, drive, plane), (ours, ref) in nec.items():
        d = np.abs(ours["abs_gamma"] - ref["abs_gamma"])
        c = d.shape[1] // 2
        at = ours["theta_deg"][:, 0]
        e = np.abs(ours["mismatch_efficiency"][:, 0] - ref["mismatch_efficiency"][:, 0])
        i, j = np.unravel_index(d.argmax(), d.shape)
        m[f"{name} {drive} {plane}: centre"] = (d[:, c].max(), f"{at[d[:, c].argmax()]:g}°")
        m[f"{name} {drive} {plane}: every element"] = (d.max(), f"element {j + 1}, {at[i]:g}°")
        m[f"{name} {drive} {plane}: efficiency"] = (e.max(), f"{at[e.argmax()]:g}°")
    t = inf["theta_deg"]

    def worst(name, d):
        m[name] = (float(np.max(d)), f"{t[np.argmax(d)]:g}°")

    worst("line: R", np.abs(line["currents"]["re_z_ohm"] - inf["r_ohm"]))
    worst("line: X", np.abs(line["currents"]["im_z_ohm"] - inf["x_ohm"]))
    worst("tapered line: R", np.abs(line["tapered"]["re_z_ohm"] - inf["r_ohm"]))
    worst("tapered line: X", np.abs(line["tapered"]["im_z_ohm"] - inf["x_ohm"]))
    for drive in DRIVES:
        worst(f"line: abs Γ {drive}", np.abs(line[drive]["abs_gamma"] - inf["abs_gamma"]))
    for plane in PATCH_PLANES:
        d = np.abs(patches[plane] / pinf[plane] - 1)
        m[f"patches {plane}: G / G_iso"] = (float(d.max()), f"{5 * int(d.argmax())}°")
    m["patch alone: G"] = (abs(g / g_iso - 1), "")
    return m


# What --check holds: each agreement as measured (see the page) with a
# margin. The suite's side is deterministic and the references are the
# committed tables, so the margin is not for noise: it leaves room for a
# small refinement of a model (a few per cent of the difference) and for
# the rounding of other compilers, while a fault of the drives (a wrong
# reference, a conjugate in the wrong place, a beam steered to -θ) moves
# |Γ| by tenths. Against NEC-2 the generators agree to the coupling of two
# dipoles; imposed currents only to the differing self resistances of the
# two feeds (NEC's delta gap adds a shunt that the generator drive does
# not see), so they are held to their measured differences. The long line
# with a uniform drive keeps the tail of its Fourier series: X is held to
# the size of that tail (measured 0.45 Ω at 70°, of order η/(πkNd) /
# |1 - e^{-jkd(1 - sin θ)}|); under the cosine taper the tail vanishes and
# R and X are held to what remains, the models' own difference.
BOUNDS = {
    "line11 generators H: centre": 0.005, "line11 generators H: every element": 0.005,
    "line11 generators H: efficiency": 0.003,
    "line11 currents H: centre": 0.07, "line11 currents H: every element": 0.12,
    "line11 currents H: efficiency": 0.04,
    "grid3x3 generators E: centre": 0.012, "grid3x3 generators E: every element": 0.015,
    "grid3x3 generators E: efficiency": 0.004,
    "grid3x3 generators H: centre": 0.02, "grid3x3 generators H: every element": 0.02,
    "grid3x3 generators H: efficiency": 0.006,
    "grid3x3 currents E: centre": 0.17, "grid3x3 currents E: every element": 0.17,
    "grid3x3 currents E: efficiency": 0.008,
    "grid3x3 currents H: centre": 0.17, "grid3x3 currents H: every element": 0.17,
    "grid3x3 currents H: efficiency": 0.008,
    "line: R": 0.006, "line: X": 0.5, "tapered line: R": 0.006, "tapered line: X": 0.02,
    "line: abs Γ currents": 0.002, "line: abs Γ generators": 0.0005,
    "patches E: G / G_iso": 1e-3, "patches D: G / G_iso": 1e-3, "patches H: G / G_iso": 1e-3,
    "patch alone: G": 1e-6,
}
UNITS = {"line: R": " Ω", "line: X": " Ω", "tapered line: R": " Ω", "tapered line: X": " Ω"}


def agreement_table(m):
    rows = []
    for name, (v, where) in m.items():
        unit = UNITS.get(name, "")
        fmt = (lambda x: f"{x:.1e}") if BOUNDS[name] < 1e-3 else (lambda x: f"{x:.4f}")
        rows.append([name, fmt(v) + unit, where, fmt(BOUNDS[name]) + unit])
    return pages.table(["agreement", "largest difference", "where", "held to"], rows,
                       ["l", "r", "l", "r"])


def nec_tables(nec):
    """The centre's |Γ| beside NEC's: the line, and the grid."""
    at = [0, 3, 6, 9, 12, 15]

    def centre(key, which, column="abs_gamma"):
        ours, ref = nec[key]
        n = ours[column].shape[1] // 2
        return (ours if which == "suite" else ref)[column][:, n]

    rows = []
    for j in at:
        r = [f"{5 * j:g}"]
        for key in (("line11", "generators", "H"), ("line11", "currents", "H")):
            r += [f"{centre(key, w)[j]:.3f}" for w in ("suite", "nec")]
        r += [f"{centre(('line11', 'generators', 'H'), w, 'mismatch_efficiency')[j]:.3f}"
              for w in ("suite", "nec")]
        rows.append(r)
    line = pages.table(["θ (°)", "generators: suite", "NEC-2", "currents: suite", "NEC-2",
                        "efficiency (generators): suite", "NEC-2"], rows)
    rows = []
    for j in at:
        r = [f"{5 * j:g}"]
        for key in (("grid3x3", "generators", "E"), ("grid3x3", "generators", "H"),
                    ("grid3x3", "currents", "E"), ("grid3x3", "currents", "H")):
            r += [f"{centre(key, w)[j]:.3f}" for w in ("suite", "nec")]
        rows.append(r)
    grid = pages.table(["θ (°)", "E, generators: suite", "NEC-2", "H, generators: suite",
                        "NEC-2", "E, currents: suite", "NEC-2", "H, currents: suite", "NEC-2"],
                       rows)
    return line, grid


def line_table(line, inf):
    rows = []
    for j in range(0, 16, 3):
        rows.append([f"{inf['theta_deg'][j]:g}", f"{inf['r_ohm'][j]:.3f}",
                     f"{line['currents']['re_z_ohm'][j]:.3f}",
                     f"{line['tapered']['re_z_ohm'][j]:.3f}", f"{inf['x_ohm'][j]:.3f}",
                     f"{line['currents']['im_z_ohm'][j]:.3f}",
                     f"{line['tapered']['im_z_ohm'][j]:.3f}", f"{inf['abs_gamma'][j]:.4f}",
                     f"{line['currents']['abs_gamma'][j]:.4f}",
                     f"{line['generators']['abs_gamma'][j]:.4f}"])
    n, t = LONG_LINE, TAPERED_LINE
    return pages.table(["θ (°)", "R∞ (Ω)", f"R, {n} (Ω)", f"R, {t} cosine (Ω)", "X∞ (Ω)",
                        f"X, {n} (Ω)", f"X, {t} cosine (Ω)", "abs Γ∞", f"abs Γ, {n} currents",
                        f"abs Γ, {n} generators"], rows)


def patch_table(patches, pinf, theta):
    rows = []
    for j in range(0, 9, 2):
        r = [f"{theta[j]:g}"]
        for plane in PATCH_PLANES:
            r += [f"{pinf[plane][j]:.4f}", f"{patches[plane][j]:.4f}"]
        rows.append(r)
    n = f"{PATCH_GRID} × {PATCH_GRID}"
    return pages.table(["θ (°)", "E: infinite", f"E: {n}", "D: infinite", f"D: {n}",
                        "H: infinite", f"H: {n}"], rows)


def write_csv(path, nec, line, inf, patches, pinf, theta):
    """The suite's numbers beside the references', one row each."""
    rows = []
    for (name, drive, plane), (ours, ref) in nec.items():
        for j in range(ours["abs_gamma"].shape[0]):
            for m in range(ours["abs_gamma"].shape[1]):
                rows.append([f"nec {name}", drive, plane, f"{ours['theta_deg'][j, 0]:g}", m + 1,
                             "abs_gamma", repr(ours["abs_gamma"][j, m]),
                             repr(ref["abs_gamma"][j, m])])
    for case, n in (("currents", LONG_LINE), ("generators", LONG_LINE),
                    ("tapered", TAPERED_LINE)):
        for j, t in enumerate(inf["theta_deg"]):
            for q, r in (("re_z_ohm", "r_ohm"), ("im_z_ohm", "x_ohm"), ("abs_gamma", "abs_gamma")):
                rows.append([f"line{n}", case, "H", f"{t:g}", n // 2 + 1, q,
                             repr(line[case][q][j]), repr(inf[r][j])])
    for plane in PATCH_PLANES:
        for j, t in enumerate(theta):
            rows.append([f"patches{PATCH_GRID}", "imposed", plane, f"{t:g}",
                         PATCH_GRID * PATCH_GRID // 2 + 1, "g_over_g_iso",
                         repr(patches[plane][j]), repr(pinf[plane][j])])
    with open(path, "w", newline="") as fh:
        w = csv.writer(fh, lineterminator="\n")
        w.writerow(["case", "drive", "plane", "theta_deg", "element", "quantity", "suite",
                    "reference"])
        w.writerows(rows)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=None)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--out", default=RESULTS)
    ap.add_argument("--check", action="store_true")
    pages.add_page_options(ap)
    args = ap.parse_args(argv)
    work = tempfile.mkdtemp(prefix="mc-validation-scan-", dir="/tmp")
    try:
        nec = nec_cases(work, args.build, args.threads)
        line, inf = line_cases(work, args.build, args.threads)
        patches, pinf, theta, g, g_iso = patch_cases(work, args.build, args.threads)
        d21 = drives_21(work, args.build, args.threads)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    os.makedirs(args.out, exist_ok=True)
    write_csv(os.path.join(args.out, "compare_scan.csv"), nec, line, inf, patches, pinf, theta)
    m = measure(nec, line, inf, patches, pinf, g, g_iso)
    worse = [k for k, (v, _) in m.items() if not v <= BOUNDS[k]]
    for k, (v, where) in m.items():
        print(f"{k:40} {v:10.3g} {where:20} held to {BOUNDS[k]:g}" + (" WORSE" if k in worse
                                                                        else ""))
    status = 0
    if args.check:
        print("check " + ("FAILED: " + ", ".join(worse) if worse else "passed"))
        status = 1 if worse else 0
    line_nec, grid_nec = nec_tables(nec)
    blocks = {"scan-agreement": agreement_table(m), "scan-nec-line": line_nec,
              "scan-nec-grid": grid_nec, "scan-infinite-line": line_table(line, inf),
              "scan-infinite-patches": patch_table(patches, pinf, theta),
              "scan-drives-21": drives_table(d21, inf)}
    if not args.page:
        args.page = PAGE
    if args.plots == pages.PLOTS:
        args.plots = PLOTS
    status |= pages.page_step(blocks, args)
    # The pages are drawn with --write-page; they are not checked byte for
    # byte, since the generators' solve may round differently on another
    # CPU's BLAS.
    if args.write_page:
        draw_plots(None, args)
    return status


if __name__ == "__main__":
    sys.exit(main())
