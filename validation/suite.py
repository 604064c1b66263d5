#!/usr/bin/env python3
"""Running the programs of the suite from a parameter file.

Each run gets a fresh scratch folder under /tmp (the programs write their
listing, and mcvee its current table, into the folder they start in); the
parameter file is written there and the program is started on it as

    PROGRAM run.par --csv run.csv --quiet --threads N

The numbers are read from the CSV file, which holds every row in full
single precision; the listing is returned as text too, for what only it
holds (the self impedances of mcvee).  The folder is removed afterwards
unless keep=True.

The programs spread a sweep over every CPU they may use; here they take
--threads threads (6 by default, --threads on the command line of the
comparison scripts), for a shared machine.

Run with /usr/bin/python3.
"""
import csv
import math
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BUILD = os.environ.get("MC_BUILD", os.path.join(ROOT, "build"))

# CSV columns that hold text; every other column is a number.
TEXT_COLUMNS = ("program", "separation_unit", "note")


def program_path(name, build=None):
    path = os.path.join(build or DEFAULT_BUILD, name, name)
    if name == "plot_traces":
        path = os.path.join(build or DEFAULT_BUILD, "validation", name)
    if not os.access(path, os.X_OK):
        raise FileNotFoundError(
            f"{path} not found; build first: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "
            f"-DMC_TESTS=OFF -DMC_BENCH=OFF && cmake --build build -j6")
    return path


class Run:
    """What one run of a program left: the listing text, the CSV rows (dicts
    of numbers, None where a separation has no result), standard error."""

    def __init__(self, listing, rows, stderr):
        self.listing = listing
        self.rows = rows
        self.stderr = stderr

    def sweep(self, number):
        """The rows of sweep `number` (1, 2, ... in the order of the run)."""
        return [r for r in self.rows if r["sweep"] == number]

    def by_separation(self, number, digits=4):
        """Sweep `number` as {separation rounded to `digits`: row}."""
        return {round(r["separation"], digits): r for r in self.sweep(number)}


def _value(column, text):
    if column in TEXT_COLUMNS:
        return text
    if text == "":
        return None
    v = float(text)
    return int(v) if column in ("sweep", "points") else v


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as fh:
        return [{k: _value(k, v) for k, v in row.items()} for row in csv.DictReader(fh)]


def run(name, answers, build=None, threads=6, keep=False, timeout=3600):
    """Runs program `name` on the parameter-file lines `answers`.

    Raises RuntimeError on a non-zero exit status, with standard error in
    the message.
    """
    exe = program_path(name, build)
    work = tempfile.mkdtemp(prefix=f"mc-validation-{name}-", dir="/tmp")
    try:
        with open(os.path.join(work, "run.par"), "w", encoding="ascii") as fh:
            fh.write("\n".join(str(a) for a in answers) + "\n")
        cmd = [exe, "run.par", "--csv", "run.csv", "--quiet"]
        if threads:
            cmd += ["--threads", str(threads)]
        proc = subprocess.run(cmd, cwd=work, capture_output=True, text=True, timeout=timeout)
        if proc.returncode != 0:
            raise RuntimeError(f"{name} exited with status {proc.returncode} in {work}:\n"
                               f"{proc.stderr[-2000:]}")
        with open(os.path.join(work, f"{name}.out"), encoding="ascii", errors="replace") as fh:
            text = fh.read()
        return Run(text, read_csv(os.path.join(work, "run.csv")), proc.stderr)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def vee_answers(length, units, diameter, tilt_deg, f_ghz, ns, nm, heights=None,
                radial_lines=()):
    """Parameter-file lines of one mcvee session.

    radial_lines: (phi_deg, start, stop, step, mode) tuples, each listed and
    without plots; the session ends with a negative angle.
    """
    a = [length, units, diameter, tilt_deg, f_ghz, ns, nm]
    if heights is None:
        a.append("n")
    else:
        a += ["y", f"{heights[0]} {heights[1]}"]
    for phi, start, stop, step, mode in radial_lines:
        a += [phi, f"{start} {stop} {step}", mode, "y", "n"]
    a.append(-1)
    return a


def patch_answers(units, sizes, f_ghz, radial_lines=()):
    """Parameter-file lines of one mcrect/mcsqr/mccirc session.

    sizes: the size answers of the program (mcrect: length, width).
    radial_lines: (phi_deg, polarization, points, start, stop, step, mode)
    tuples, each listed and without plots; the session ends with the
    points answer 102.
    """
    a = [units, *sizes, f_ghz]
    for phi, pol, points, start, stop, step, mode in radial_lines:
        a += [phi, pol, points, f"{start} {stop} {step}", mode, "y", "n"]
    a += [0, 0, 102]
    return a


def finite(v):
    return v is not None and math.isfinite(v)
