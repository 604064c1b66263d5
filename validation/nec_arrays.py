#!/usr/bin/env python3
"""Arrays of half-wave dipoles from NEC-2: their impedance matrices and what
each element sees as the beam scans.

    /usr/bin/python3 validation/nec_arrays.py [--out DIR] [--check]
                                              [--against DIR] [--preview]

Method
------
The dipoles are those of nec_dipoles.py (λ = 1 m, NEC at 299.8 MHz, length
0.5 λ, wire radius 0.005 λ, 61 segments, the extended thin-wire kernel),
each one straight wire along x with its feed on the centre segment, all in
free space at one height.  Two arrays, numbered as the suite numbers a
grid (element i + nx·j, from 1 in the files, at x = i·dx, y = j·dy):

- line11: 11 dipoles side by side along y, 0.5 λ apart (the H-plane
  line);
- grid3x3: 3 × 3 dipoles, 0.7 λ apart along the wires (x) and 0.5 λ
  across them (y).  Along the wires half-wave dipoles 0.5 λ apart would
  touch tip to tip; at 0.7 λ their tips are 0.2 λ apart, and a grating
  lobe enters the E plane at θ = 25.4°.

nec_dipoles.admittance_matrix runs each array as one deck, one execution
per dipole: a 1 V source on its feed, every other feed shorted, the feed
currents giving one column of the short-circuit admittance matrix Y.  No
symmetry is assumed: Z = Y⁻¹, and the reciprocity error of Y and Z is
reported.  The isolated dipole (the same wire alone) gives Z_iso.

The scan (scan.py): for θ from 0° to 75° in steps of 5°, in the H plane
(φ = 90°, across the wires) and for the grid also in the E plane (φ = 0°,
along them), the progressive phases exp(-j k (u x_n + v y_n)) excite the
array, every port referred to z0 = conj(Z_iso), the conjugate of the
isolated dipole's own impedance (so a dipole alone is matched):

- currents: imposed port currents I_n = the phases; the active impedance
  Z_m = Σ_n Z_mn I_n / I_m and Γ_m = (Z_m - Z_iso) / (Z_m + conj(Z_iso));
- generators: incident power waves a_n = the phases from generators of
  internal impedance z0; Γ_m = (S a)_m / a_m with the power-wave S of z0,
  and the active impedance V_m / I_m those generators give.

Output (in --out, default validation/results):
  nec_array_z.csv   array, m, n, the positions (m), Y_mn (S) as NEC gives
                    it and Z_mn = (Y⁻¹)_mn (Ω), one row per entry; the
                    isolated dipole as array "isolated", m = n = 1;
  nec_scan.csv      array, drive, plane, theta_deg, phi_deg, element, x_m,
                    y_m, the active impedance (Ω), Γ (re, im, abs, dB), the
                    active VSWR and the array's mismatch efficiency
                    1 - Σ|b|²/Σ|a|², one row per element and direction.

--check returns status 1 when
  - Y is not reciprocal within the rounding of the currents NEC prints
    (five significant digits in each part): |Y_mn - Y_nm| may not exceed
    the half units of the last digits of the four parts;
  - the array takes negative power in some direction, either drive
    (Σ|b|² > Σ|a|², beyond 1e-9);
  - the tables in --against (default validation/results, the committed
    ones) are not what this run gives (1e-4 Ω, 1e-6 in Γ and efficiency).
--convergence runs NEC with 41, 81 and 121 segments too: the generator
drive of the centre elements moves by 1e-4 at most, the imposed currents
by 0.005 to 0.03, since NEC's delta-gap feed adds a shunt susceptance to
each port that grows as the segments shorten, and a lossless shunt at a
port changes what imposed port currents do, not what a generator referred
to the port's own isolated impedance delivers (scan.py checks this).
--preview sets the centre element of the line beside the same scan of the
induced-EMF model (closed_form.py: sinusoidal currents, the self term at
the wire radius), referred to the conjugate of its own self impedance:
the figure the suite's scan will be held to.

Takes a few seconds.  Needs nec2c and numpy (Debian: nec2c python3-numpy);
scipy for --preview.
"""
import argparse
import csv
import math
import os
import shutil
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nec_dipoles  # noqa: E402
import scan  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LAMBDA = nec_dipoles.LAMBDA
NSEG = 61

# name -> (nx, ny, dx, dy in λ, planes scanned)
ARRAYS = {"line11": (1, 11, 0.0, 0.5, ("H",)), "grid3x3": (3, 3, 0.7, 0.5, ("E", "H"))}
PLANES = {"E": 0.0, "H": 90.0}
THETAS = [5.0 * i for i in range(16)]

Z_COLUMNS = ["array", "m", "n", "xm_m", "ym_m", "xn_m", "yn_m", "re_y_s", "im_y_s",
             "re_z_ohm", "im_z_ohm"]
SCAN_COLUMNS = ["array", "drive", "plane", "theta_deg", "phi_deg", "element", "x_m", "y_m",
                "re_z_ohm", "im_z_ohm", "re_gamma", "im_gamma", "abs_gamma", "gamma_db",
                "vswr", "mismatch_efficiency"]


def positions(name):
    nx, ny, dx, dy, _ = ARRAYS[name]
    return [(i * dx * LAMBDA, j * dy * LAMBDA) for j in range(ny) for i in range(nx)]


def centre(name):
    nx, ny = ARRAYS[name][:2]
    return nx // 2 + nx * (ny // 2)


def run(workdir, nseg=NSEG):
    """{name: Y} of the arrays and of the isolated dipole, from NEC."""
    ys = {"isolated": nec_dipoles.admittance_matrix([(0.0, 0.0)], 0.0, None, nseg, workdir,
                                                    one_wire=True)}
    for name in ARRAYS:
        ys[name] = nec_dipoles.admittance_matrix(positions(name), 0.0, None, nseg, workdir,
                                                 one_wire=True)
    return ys


def centre_gammas(ys):
    """{(array, drive, plane): |Γ| of the centre element at THETAS}."""
    z_iso = 1.0 / ys["isolated"][0, 0]
    out = {}
    for name in ARRAYS:
        Z, pos = np.linalg.inv(ys[name]), positions(name)
        for how in scan.DRIVES:
            for plane in ARRAYS[name][4]:
                out[(name, how, plane)] = np.array([
                    abs(scan.quantities(Z, scan.steering(pos, LAMBDA, t, PLANES[plane]),
                                        np.conj(z_iso), how)[1][centre(name)]) for t in THETAS])
    return out


def convergence(ys, workdir):
    """The centre elements with other segment counts: NEC's delta-gap feed
    moves the port impedances, and with them the imposed-current drive."""
    base = centre_gammas(ys)
    print(f"\nLargest change of the centre element's |Γ| (0 to 75°) against {NSEG} segments:")
    others = {n: centre_gammas(run(workdir, n)) for n in (41, 81, 121)}
    for key in base:
        print(f"  {key[0]:8} {key[1]:10} {key[2]}: " + ", ".join(
            f"{n} segments {np.max(np.abs(g[key] - base[key])):.4f}" for n, g in others.items()))


def scan_rows(name, Z, z_iso):
    z0 = np.conj(z_iso)
    pos = positions(name)
    rows = []
    for how in scan.DRIVES:
        for plane in ARRAYS[name][4]:
            phi = PLANES[plane]
            for theta in THETAS:
                za, gamma, eff = scan.quantities(Z, scan.steering(pos, LAMBDA, theta, phi), z0, how)
                for m, (x, y) in enumerate(pos):
                    g = gamma[m]
                    rows.append({"array": name, "drive": how, "plane": plane,
                                 "theta_deg": f"{theta:g}", "phi_deg": f"{phi:g}",
                                 "element": m + 1, "x_m": f"{x:g}", "y_m": f"{y:g}",
                                 "re_z_ohm": f"{za[m].real:.5f}", "im_z_ohm": f"{za[m].imag:.5f}",
                                 "re_gamma": f"{g.real:.7f}", "im_gamma": f"{g.imag:.7f}",
                                 "abs_gamma": f"{abs(g):.7f}",
                                 "gamma_db": f"{scan.gamma_db(g):.4f}",
                                 "vswr": f"{scan.vswr(g):.5f}",
                                 "mismatch_efficiency": f"{eff:.7f}"})
    return rows


def z_rows(name, Y):
    Z = np.linalg.inv(Y)
    pos = positions(name) if name in ARRAYS else [(0.0, 0.0)]
    rows = []
    for m in range(len(pos)):
        for n in range(len(pos)):
            rows.append({"array": name, "m": m + 1, "n": n + 1,
                         "xm_m": f"{pos[m][0]:g}", "ym_m": f"{pos[m][1]:g}",
                         "xn_m": f"{pos[n][0]:g}", "yn_m": f"{pos[n][1]:g}",
                         "re_y_s": f"{Y[m, n].real:.5e}", "im_y_s": f"{Y[m, n].imag:.5e}",
                         "re_z_ohm": f"{Z[m, n].real:.5f}", "im_z_ohm": f"{Z[m, n].imag:.5f}"})
    return rows


def half_unit(v):
    """Half a unit of the last of the five significant digits NEC prints."""
    return 0.0 if v == 0 else 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) - 4)


def reciprocity(name, Y):
    """Prints and returns whether Y is reciprocal within NEC's printed digits."""
    Z = np.linalg.inv(Y)
    worst, ok = 0.0, True
    for m in range(len(Y)):
        for n in range(m + 1, len(Y)):
            d = abs(Y[m, n] - Y[n, m])
            bound = sum(half_unit(p) for y in (Y[m, n], Y[n, m]) for p in (y.real, y.imag))
            worst = max(worst, d / bound)
            ok &= d <= bound
    dz = np.max(np.abs(Z - Z.T))
    # Z - Zᵀ = Y⁻¹ (Yᵀ - Y) Y⁻ᵀ, so the printed digits of Y bound it.
    zbound = np.linalg.norm(Z, 2) ** 2 * np.linalg.norm(Y - Y.T, 2)
    print(f"  {name}: max |Y_mn - Y_nm| = {np.max(np.abs(Y - Y.T)):.2e} S, at most "
          f"{worst:.2f} of NEC's rounding; max |Z_mn - Z_nm| = {dz:.2e} ohm "
          f"({dz / abs(Z[0, 0]):.1e} of |Z11|: {zbound:.1e} from Y's asymmetry, the rest the "
          "inversion's rounding)")
    return ok


def passive(name, Z, z_iso):
    """Whether the array takes power in every scanned direction, both
    drives; prints the lowest eigenvalue of Re Z and the efficiencies."""
    lowest = np.linalg.eigvalsh((Z + Z.conj().T) / 2)[0]
    effs = [scan.quantities(Z, scan.steering(positions(name), LAMBDA, t, PLANES[p]),
                            np.conj(z_iso), how)[2]
            for how in scan.DRIVES for p in ARRAYS[name][4] for t in THETAS]
    print(f"  {name}: lowest eigenvalue of the Hermitian part of Z {lowest:.3f} ohm; "
          f"mismatch efficiency {min(effs):.4f} to {max(effs):.4f}")
    return min(effs) >= -1e-9 and max(effs) <= 1 + 1e-9


def write_csv(path, rows, columns):
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=columns, lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


def same_tables(out, against):
    """Whether the tables in `against` are those just written to `out`."""
    tol = {"re_z_ohm": 1e-4, "im_z_ohm": 1e-4, "re_y_s": 1e-9, "im_y_s": 1e-9}
    ok = True
    for f in ("nec_array_z.csv", "nec_scan.csv"):
        new, old = (nec_dipoles.read_csv(os.path.join(d, f)) for d in (out, against))
        if len(new) != len(old):
            print(f"FAILED: {against}/{f} has {len(old)} rows, this run {len(new)}")
            ok = False
            continue
        bad = 0
        for a, b in zip(new, old):
            for k in a:
                if k in ("array", "drive", "plane", "m", "n", "element"):
                    bad += a[k] != b[k]
                elif not abs(float(a[k]) - float(b[k])) <= tol.get(k, 1e-6) * max(
                        1.0, abs(float(a[k])) if k == "vswr" else 1.0):
                    bad += 1
        if bad:
            print(f"FAILED: {against}/{f}: {bad} values differ from this run")
            ok = False
        else:
            print(f"  {against}/{f}: the same as this run")
    return ok


def preview(Z, z_iso):
    """The line's centre element, NEC against the induced-EMF model."""
    import closed_form
    pos = positions("line11")
    n = len(pos)
    zs = closed_form.z21_closed(nec_dipoles.RADIUS)
    Zc = np.array([[zs if m == k else closed_form.z21_closed(abs(pos[m][1] - pos[k][1]))
                    for k in range(n)] for m in range(n)])
    c = centre("line11")
    print(f"\nCentre of line11, |Γ|: NEC (Z_iso = {z_iso.real:.2f} {z_iso.imag:+.2f}j ohm) "
          f"against the induced-EMF model (self {zs.real:.2f} {zs.imag:+.2f}j ohm)")
    print(f"{'theta':>5}  {'NEC I':>7} {'model I':>7} {'diff':>7}   {'NEC gen':>7} "
          f"{'model gen':>9} {'diff':>7}")
    worst = {h: 0.0 for h in scan.DRIVES}
    for t in THETAS:
        w = scan.steering(pos, LAMBDA, t, 90.0)
        cells = []
        for how in scan.DRIVES:
            g_nec = abs(scan.quantities(Z, w, np.conj(z_iso), how)[1][c])
            g_mod = abs(scan.quantities(Zc, w, np.conj(zs), how)[1][c])
            worst[how] = max(worst[how], abs(g_nec - g_mod))
            cells.append(f"{g_nec:7.4f} {g_mod:7.4f} {g_mod - g_nec:+7.4f}")
        print(f"{t:5.0f}  {cells[0]}   {cells[1]}")
    print("largest difference of |Γ|: " +
          ", ".join(f"{h} {worst[h]:.4f}" for h in scan.DRIVES))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--against", default=os.path.join(HERE, "results"),
                    help="the committed tables that --check compares with")
    ap.add_argument("--preview", action="store_true")
    ap.add_argument("--convergence", action="store_true",
                    help="also 41, 81 and 121 segments, for the centre elements")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="mc-validation-nec-arrays-", dir="/tmp")
    try:
        ys = run(work)
        if args.convergence:
            convergence(ys, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    z_iso = 1.0 / ys["isolated"][0, 0]
    print(f"isolated dipole: Z = {z_iso.real:.4f} {z_iso.imag:+.4f}j ohm")
    zs = {name: np.linalg.inv(ys[name]) for name in ARRAYS}
    write_csv(os.path.join(args.out, "nec_array_z.csv"),
              [r for name, y in ys.items() for r in z_rows(name, y)], Z_COLUMNS)
    write_csv(os.path.join(args.out, "nec_scan.csv"),
              [r for name in ARRAYS for r in scan_rows(name, zs[name], z_iso)], SCAN_COLUMNS)
    print(f"wrote {args.out}/nec_array_z.csv, {args.out}/nec_scan.csv")
    print("Reciprocity (no symmetry assumed):")
    ok = all([reciprocity(name, ys[name]) for name in ARRAYS])
    print("Passivity:")
    ok &= all([passive(name, zs[name], z_iso) for name in ARRAYS])
    if args.preview:
        preview(zs["line11"], z_iso)
    status = 0
    if args.check:
        if os.path.realpath(args.against) != os.path.realpath(args.out):
            ok &= same_tables(args.out, args.against)
        print("check " + ("passed" if ok else "FAILED"))
        status = 0 if ok else 1
    return status


if __name__ == "__main__":
    sys.exit(main())
