"""What the install tests share: a command that must succeed, and the run
they compute through the installed API and module, with the number the
program gives for it. The run is mcrect's parameter file in centimetres,
the patch 3.06 x 4.0 cm at 4.8 GHz, one radial line along the E plane,
linear, 41 points, the one separation 5 cm, not listed, no plots; then the
stop. The same run in the API's metres is 0.0306 x 0.04 m and 0.05 m."""

import csv
import os
import struct
import subprocess

PAR = "2\n3.06\n4.0\n4.8\n0\n0\n41\n5,5,1\n1\nn\nn\n0\n0\n41\n0,0,0\n"


def run(args, **kw):
    """The standard output of a command, which must succeed."""
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise AssertionError("%s: status %d\n%s%s" % (args, r.returncode, r.stdout, r.stderr))
    return r.stdout


def f32(text):
    """A number read as the single precision value it names."""
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def program_coupling(mcrect, folder):
    """The coupling in dB that mcrect writes into its CSV for the run."""
    with open(os.path.join(folder, "run.par"), "w") as f:
        f.write(PAR)
    subprocess.run([mcrect, "run.par", "--csv", "run.csv", "--quiet"], cwd=folder, check=True)
    with open(os.path.join(folder, "run.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 1 and abs(float(rows[0]["separation_m"]) - 0.05) < 1e-6, rows
    return f32(rows[0]["coupling_db"])
