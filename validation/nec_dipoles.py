#!/usr/bin/env python3
"""Coupling of two half-wave dipoles (straight, Vee, over ground) from NEC-2.

    /usr/bin/python3 validation/nec_dipoles.py [--out DIR] [--segments N]
                                               [--convergence] [--self-check]

Method
------
The reference is the method-of-moments wire code NEC-2 (Debian's `nec2c`),
which solves for the true current on the wires instead of assuming a
sinusoid.  Every case is at λ = 1 m; NEC-2 takes c = 299.8 m·MHz, so the
frequency card says 299.8 MHz (at 299.7925 MHz NEC's wavelength would be
1.000025 m; --self-check shows that moves the coupling by less than
0.001 dB).  Each dipole is 0.5 λ long, wire radius 0.005 λ: straight,
Vees tilted 30° and 45°, straight over ground at 0.25 and 0.5 λ.  Beyond
that range (family "outside"): straight dipoles 0.4 λ and 0.6 λ long, a
Vee tilted 60°, straight dipoles over ground at 0.1 λ and 1.0 λ.

Geometry of one dipole (centre C, tilt t, N segments, N odd): a feed wire
of one segment of length Δ = L/N along x, centred on C, and two arms of
(N - 1)/2 segments of length Δ each, from the ends of the feed wire along
uA = (cos t, 0, -sin t) and uB = (-cos t, 0, -sin t).  For t = 0 this is
a straight wire of N equal segments with the centre segment as the feed.
Both dipoles have the same orientation.  Dipole 2 sits at (0, 0, h),
dipole 1 at (d cos φ, d sin φ, h): φ = 90° is the H plane (side by side),
φ = 0° the E plane (collinear).  Over ground both centres are at height h
above NEC's perfect ground (GE 1, GN 1).

The extended thin-wire kernel (EK) is used: with radius 0.005 λ and 61
segments the segment length is only 1.6 radii, below the range of the
ordinary kernel; --convergence shows the effect of each choice.

Two-port: run 1 puts a 1 V delta-gap source on dipole 1's feed segment
and none on dipole 2 (its feed segment is then a short circuit); the feed
segment currents give Y11 = I1/V1 and Y21 = I2/V1.  Run 2 drives dipole 2
for Y22 and Y12 (both runs are made, no symmetry is assumed).  Then
Z = Y^-1 and, as the programs of the suite do, each port is terminated in
the conjugate of its own self impedance:

    coupling_dB = 10 log10(4 R11 R22 |Z21|^2 /
                           |(Z11 + Z11*)(Z22 + Z22*) - Z12 Z21|^2)

N-ports (admittance_matrix, used by two_port and by the arrays of
nec_arrays.py): N dipoles in one deck, one execution per dipole, each
driving that dipole's feed with 1 V and shorting every other feed; NEC
factors the matrix once and the feed currents of execution j are column j
of the short-circuit admittance matrix Y.

Note that NEC's Z11 and Z21 on their own depend on the delta-gap feed: the
gap adds a shunt susceptance at each port that grows as the segments
shorten, so R11 and Z21 move by tens of ohms between 41 and 201 segments.
The coupling hardly moves (for weak coupling it tends to
|Y21|^2 / (4 G11 G22), which a shunt susceptance does not change).

Output (in --out, default validation/results): one CSV per case family,
nec_straight.csv, nec_vee.csv, nec_ground.csv, nec_outside.csv, with the columns
case, plane, tilt_deg, height_lambda (empty in free space),
separation_lambda, nec_coupling_db, nec_z21_re, nec_z21_im, nec_r11,
nec_x11, segments, kernel.  --convergence adds nec_convergence.csv (the
same cases at other segment counts and with the ordinary kernel, and the
largest change of each against the chosen run).  --self-check compares
NEC's perfect ground with an explicit image (free-space model with the
mirrored dipoles driven in antiphase), the three-wire straight dipole
with one wire of N segments, and the frequency constant.

Takes about 10 s (about 1 min with --convergence).  Needs nec2c and
numpy (Debian: nec2c python3-numpy).
"""
import argparse
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoport  # noqa: E402

LAMBDA = 1.0          # m
F_MHZ = 299.8         # λ = 1 m with NEC-2's c = 299.8 m·MHz
LENGTH = 0.5          # m, each dipole
RADIUS = 0.005        # m
NEC = shutil.which("nec2c") or "/usr/bin/nec2c"

# Radial lines: plane -> (angle of the line in degrees, start, stop, step) in λ.
PLANES = {"H": (90.0, 0.25, 3.0, 0.25), "E": (0.0, 0.75, 3.0, 0.25)}

# Case families: family -> [(case name, tilt in degrees, height in λ or None)].
# "outside" holds the cases beyond the resonant length, the tilts up to 45°
# and the heights 0.25 and 0.5 λ of the others, where the page says how far
# agreement goes.
FAMILIES = {
    "straight": [("straight", 0.0, None)],
    "vee": [("vee30", 30.0, None), ("vee45", 45.0, None)],
    "ground": [("ground_h0.25", 0.0, 0.25), ("ground_h0.5", 0.0, 0.5)],
    "outside": [("length0.4", 0.0, None), ("length0.6", 0.0, None), ("vee60", 60.0, None),
                ("ground_h0.1", 0.0, 0.1), ("ground_h1", 0.0, 1.0)],
}
# Dipole lengths (λ) other than LENGTH.
LENGTHS = {"length0.4": 0.4, "length0.6": 0.6}


def length_of(case):
    return LENGTHS.get(case, LENGTH)

COLUMNS = ["case", "plane", "tilt_deg", "height_lambda", "separation_lambda", "nec_coupling_db",
           "nec_z21_re", "nec_z21_im", "nec_r11", "nec_x11", "segments", "kernel"]


def separations(plane, case=None):
    """The separations (λ) of a case on a plane: the radial line of PLANES;
    for the cases "outside", also 0.1 λ side by side and, collinear, the tips
    0.1 λ apart, and 4 and 5 λ in both planes."""
    _, start, stop, step = PLANES[plane]
    n = int(round((stop - start) / step)) + 1
    grid = [round(start + i * step, 10) for i in range(n)]
    if case not in dict((c[0], c) for c in FAMILIES["outside"]):
        return grid
    closer = 0.1 if plane == "H" else round(length_of(case) + 0.1, 10)
    return [closer] + grid + [4.0, 5.0]


def _point(p):
    return " ".join(f"{v:.10f}" for v in p)


def dipole_wires(centre, tilt_deg, nseg, tag, one_wire=False, radius=RADIUS, length=LENGTH):
    """GW cards of one dipole; its feed is segment 1 of wire `tag`
    (segment (nseg + 1)/2 of it with one_wire, straight dipoles only)."""
    if nseg % 2 != 1:
        raise ValueError("the number of segments must be odd (a centre feed segment)")
    cx, cy, cz = centre
    if one_wire:
        assert tilt_deg == 0.0
        return [f"GW {tag} {nseg} {_point((cx - length / 2, cy, cz))} "
                f"{_point((cx + length / 2, cy, cz))} {radius}"]
    d = length / nseg
    m = (nseg - 1) // 2
    t = math.radians(tilt_deg)
    arm = length / 2 - d / 2
    a0, b0 = (cx + d / 2, cy, cz), (cx - d / 2, cy, cz)
    a1 = (a0[0] + arm * math.cos(t), cy, cz - arm * math.sin(t))
    b1 = (b0[0] - arm * math.cos(t), cy, cz - arm * math.sin(t))
    cards = [f"GW {tag} 1 {_point(b0)} {_point(a0)} {radius}"]
    if m:
        cards.append(f"GW {tag + 1} {m} {_point(a0)} {_point(a1)} {radius}")
        cards.append(f"GW {tag + 2} {m} {_point(b0)} {_point(b1)} {radius}")
    return cards


def deck(wires, sources, ground, kernel="EK", f_mhz=F_MHZ, then=()):
    """A NEC deck: wires, optional perfect ground, voltage sources
    [(tag, segment, volts)], one frequency, one execution; and one more
    execution for each source list in `then`, each replacing the sources of
    the one before (NEC keeps the factored matrix, so N drives of one
    geometry cost one solve)."""
    cards = ["CM two-port run for the validation of the coupling", "CE", *wires,
             f"GE {1 if ground else 0}"]
    if kernel == "EK":
        cards.append("EK")
    if ground:
        cards.append("GN 1")
    cards.append(f"FR 0 1 0 0 {f_mhz} 0")
    for run in (sources, *then):
        for tag, seg, v in run:
            cards.append(f"EX 0 {tag} {seg} 0 {v.real:.10g} {v.imag:.10g}")
        cards.append("XQ")
    cards.append("EN")
    return "\n".join(cards) + "\n"


def run_nec_all(text, workdir):
    """Runs one deck; returns, for each of its executions in order,
    {tag: [segment currents of that wire, in order]}."""
    inp, out = os.path.join(workdir, "run.nec"), os.path.join(workdir, "run.out")
    with open(inp, "w") as fh:
        fh.write(text)
    proc = subprocess.run([NEC, "-i", inp, "-o", out], capture_output=True, text=True)
    if proc.returncode != 0 or not os.path.exists(out):
        raise RuntimeError(f"nec2c failed (status {proc.returncode}):\n{proc.stdout[-1000:]}\n"
                           f"{proc.stderr[-1000:]}\ndeck:\n{text}")
    with open(out, errors="replace") as fh:
        lines = fh.read().splitlines()
    heads = [k for k, ln in enumerate(lines) if "CURRENTS AND LOCATION" in ln]
    if not heads or len(heads) != text.count("\nXQ\n"):
        raise RuntimeError(f"nec2c gave {len(heads)} current tables for "
                           f"{text.count(chr(10) + 'XQ' + chr(10))} executions:\n{proc.stderr}\n"
                           + "\n".join(lines[-30:]))
    runs = []
    for head in heads:
        currents = {}
        for ln in lines[head + 5:]:
            f = ln.split()
            if len(f) < 10 or not f[0].isdigit():
                break
            currents.setdefault(int(f[1]), []).append(complex(float(f[6]), float(f[7])))
        runs.append(currents)
    return runs


def run_nec(text, workdir):
    """Runs a deck of one execution; returns {tag: [segment currents]}."""
    return run_nec_all(text, workdir)[-1]


def tag_of(i):
    """The tag of dipole i (from 0); a Vee's arms take the two tags after it."""
    return 10 * (i + 1)


def admittance_matrix(centres, tilt_deg, height, nseg, workdir, kernel="EK", one_wire=False,
                      f_mhz=F_MHZ, radius=RADIUS, length=LENGTH):
    """Short-circuit admittance matrix Y (S) of N identical dipoles centred
    at `centres` [(x, y)] m (at height `height` over a perfect ground, or in
    free space for None): one execution per dipole, a 1 V source on its feed
    and every other feed shorted, the feed currents giving column j.  No
    symmetry is assumed."""
    z = height if height is not None else 0.0
    wires = []
    for i, (x, y) in enumerate(centres):
        wires += dipole_wires((x, y, z), tilt_deg, nseg, tag_of(i), one_wire, radius, length)
    feed = (nseg + 1) // 2 if one_wire else 1
    drives = [[(tag_of(j), feed, 1.0 + 0j)] for j in range(len(centres))]
    runs = run_nec_all(deck(wires, drives[0], height is not None, kernel, f_mhz, drives[1:]),
                       workdir)
    return np.array([[runs[j][tag_of(i)][feed - 1] for j in range(len(centres))]
                     for i in range(len(centres))], dtype=complex)


def two_port(sep, phi_deg, tilt_deg, height, nseg, workdir, kernel="EK", one_wire=False,
             f_mhz=F_MHZ, radius=RADIUS, length=LENGTH):
    """Z matrix (ohms) of the two dipoles from two NEC runs."""
    c1 = (sep * math.cos(math.radians(phi_deg)), sep * math.sin(math.radians(phi_deg)))
    Y = admittance_matrix([c1, (0.0, 0.0)], tilt_deg, height, nseg, workdir, kernel, one_wire,
                          f_mhz, radius, length)
    return np.linalg.inv(Y)


def image_two_port(sep, phi_deg, height, nseg, workdir, kernel="EK"):
    """The same over a perfect ground, by image theory in free space: each
    horizontal dipole gets a mirror at -h carrying the opposite current, so
    the mirror of a driven dipole is driven with -V and that of a shorted
    one is shorted."""
    c1 = (sep * math.cos(math.radians(phi_deg)), sep * math.sin(math.radians(phi_deg)))
    wires = (dipole_wires((*c1, height), 0.0, nseg, 10) + dipole_wires((0, 0, height), 0.0, nseg, 20)
             + dipole_wires((*c1, -height), 0.0, nseg, 30)
             + dipole_wires((0, 0, -height), 0.0, nseg, 40))
    drives = [[(tag, 1, 1.0 + 0j), (image, 1, -1.0 + 0j)] for tag, image in ((10, 30), (20, 40))]
    runs = run_nec_all(deck(wires, drives[0], False, kernel, then=drives[1:]), workdir)
    return np.linalg.inv(np.array([[cur[10][0], cur[20][0]] for cur in runs], dtype=complex).T)


def broadside_directivity_dbi(nseg, workdir, radius=RADIUS, kernel="EK"):
    """Directivity (dBi) of one straight dipole broadside (θ = 90°, along y),
    from NEC's far field r·E and its input power: D = 4π |rE|^2 / (2 η P).
    For weak coupling in the H plane |Z21|/R11 grows with this directivity,
    so far apart the coupling of two dipoles moves by twice its change."""
    text = deck(dipole_wires((0, 0, 0), 0.0, nseg, 10, radius=radius), [(10, 1, 1.0 + 0j)],
                False, kernel).replace("XQ\n", "RP 0 1 1 1000 90 90 0 0\n")
    inp, out = os.path.join(workdir, "rp.nec"), os.path.join(workdir, "rp.out")
    with open(inp, "w") as fh:
        fh.write(text)
    subprocess.run([NEC, "-i", inp, "-o", out], capture_output=True, check=True)
    with open(out, errors="replace") as fh:
        lines = fh.read().splitlines()
    k = next(i for i, ln in enumerate(lines) if "ANTENNA INPUT PARAMETERS" in ln)
    power = float(lines[k + 3].split()[-1])
    k = next(i for i, ln in enumerate(lines) if "RADIATION PATTERNS" in ln)
    f = next(ln.split() for ln in lines[k + 1:] if ln.split() and ln.split()[0][0].isdigit())
    e_theta, e_phi = float(f[8]), float(f[10])
    eta = 376.73
    return 10 * math.log10(4 * math.pi * (e_theta ** 2 + e_phi ** 2) / (2 * eta * power))


def family_rows(family, nseg, workdir, kernel="EK"):
    rows = []
    for name, tilt, height in FAMILIES[family]:
        for plane in ("H", "E"):
            phi = PLANES[plane][0]
            for sep in separations(plane, name):
                Z = two_port(sep, phi, tilt, height, nseg, workdir, kernel,
                             length=length_of(name))
                rows.append({
                    "case": name, "plane": plane, "tilt_deg": f"{tilt:g}",
                    "height_lambda": "" if height is None else f"{height:g}",
                    "separation_lambda": f"{sep:g}",
                    "nec_coupling_db": f"{twoport.coupling_db_from_z(Z):.4f}",
                    "nec_z21_re": f"{Z[1, 0].real:.5f}", "nec_z21_im": f"{Z[1, 0].imag:.5f}",
                    "nec_r11": f"{Z[0, 0].real:.5f}", "nec_x11": f"{Z[0, 0].imag:.5f}",
                    "segments": nseg, "kernel": kernel})
    return rows


def write_csv(path, rows, columns=COLUMNS):
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=columns)
        w.writeheader()
        w.writerows(rows)


def read_csv(path):
    with open(path, newline="") as fh:
        return list(csv.DictReader(fh))


def convergence(out, nseg, chosen, workdir):
    """The chosen runs against other segment counts and the ordinary kernel."""
    variants = [(n, "EK") for n in (41, 81, 121) if n != nseg] + [(nseg, "TW")]
    table, summary = [], []
    base = {(r["case"], r["plane"], r["separation_lambda"]): r for fam in chosen for r in chosen[fam]}
    for n, kernel in variants:
        for family in FAMILIES:
            rows = family_rows(family, n, workdir, "EK" if kernel == "EK" else "TW")
            worst = {"H": (0.0, None), "E": (0.0, None)}
            for r in rows:
                b = base[(r["case"], r["plane"], r["separation_lambda"])]
                ddb = float(r["nec_coupling_db"]) - float(b["nec_coupling_db"])
                dz = abs(complex(float(r["nec_z21_re"]), float(r["nec_z21_im"]))
                         - complex(float(b["nec_z21_re"]), float(b["nec_z21_im"])))
                dr = float(r["nec_r11"]) - float(b["nec_r11"])
                table.append({"family": family, "case": r["case"], "plane": r["plane"],
                              "separation_lambda": r["separation_lambda"], "segments": n,
                              "kernel": kernel, "coupling_db": r["nec_coupling_db"],
                              "delta_db": f"{ddb:.4f}", "delta_z21_ohm": f"{dz:.4f}",
                              "delta_r11_ohm": f"{dr:.4f}"})
                if abs(ddb) > abs(worst[r["plane"]][0]):
                    worst[r["plane"]] = (ddb, f'{r["case"]} {r["separation_lambda"]}')
            for plane in ("H", "E"):
                summary.append((n, kernel, family, plane, *worst[plane]))
    write_csv(os.path.join(out, "nec_convergence.csv"), table, list(table[0].keys()))
    print(f"\nConvergence: largest change of the coupling against {nseg} segments, EK")
    print(f"{'segments':>8} {'kernel':>6} {'family':>9} {'plane':>5} {'max |d dB|':>11}  at")
    for n, kernel, family, plane, ddb, where in summary:
        print(f"{n:8d} {kernel:>6} {family:>9} {plane:>5} {ddb:11.4f}  {where}")


def self_check(nseg, workdir):
    ok = True
    print("\nSelf checks")
    for h, phi, sep in ((0.25, 90.0, 0.5), (0.5, 0.0, 1.0)):
        zg = two_port(sep, phi, 0.0, h, nseg, workdir)
        zi = image_two_port(sep, phi, h, nseg, workdir)
        d = np.max(np.abs(zg - zi))
        print(f"  perfect ground (GN 1) vs explicit image, h = {h}, phi = {phi:g}, d = {sep}: "
              f"max |dZ| = {d:.2e} ohm, coupling {twoport.coupling_db_from_z(zg):.4f} vs "
              f"{twoport.coupling_db_from_z(zi):.4f} dB")
        ok &= d < 1e-2
    z3 = two_port(0.5, 90.0, 0.0, None, nseg, workdir)
    z1 = two_port(0.5, 90.0, 0.0, None, nseg, workdir, one_wire=True)
    d = np.max(np.abs(z3 - z1))
    print(f"  three-wire vs one-wire straight dipole (d = 0.5, H): max |dZ| = {d:.2e} ohm")
    ok &= d < 1e-2
    zf = two_port(0.5, 90.0, 0.0, None, nseg, workdir, f_mhz=299.7925)
    dd = twoport.coupling_db_from_z(zf) - twoport.coupling_db_from_z(z3)
    print(f"  299.7925 MHz instead of 299.8 MHz (d = 0.5, H): coupling moves {dd:+.5f} dB")
    ok &= abs(dd) < 1e-3
    # Reciprocity and symmetry of the computed two-port (not assumed above).
    print(f"  |Z12 - Z21| = {abs(z3[0, 1] - z3[1, 0]):.1e}, |Z11 - Z22| = "
          f"{abs(z3[0, 0] - z3[1, 1]):.1e} ohm")
    print("  self checks " + ("passed" if ok else "FAILED"))
    return ok


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                   "results"))
    ap.add_argument("--segments", type=int, default=61, help="segments per dipole (odd)")
    ap.add_argument("--kernel", choices=("EK", "TW"), default="EK",
                    help="EK extended thin-wire kernel, TW the ordinary one")
    ap.add_argument("--convergence", action="store_true")
    ap.add_argument("--self-check", action="store_true")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="mc-validation-nec-", dir="/tmp")
    try:
        chosen = {}
        for family in FAMILIES:
            chosen[family] = family_rows(family, args.segments, work, args.kernel)
            path = os.path.join(args.out, f"nec_{family}.csv")
            write_csv(path, chosen[family])
            print(f"{path}: {len(chosen[family])} rows")
        ok = True
        if args.self_check:
            ok = self_check(args.segments, work)
        if args.convergence:
            convergence(args.out, args.segments, chosen, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
