#!/usr/bin/env python3
"""Running the programs of the suite from a parameter file.

Each run gets a fresh scratch folder under /tmp (the programs write their
listing, and mcvee its current table, into the folder they start in); the
parameter file is written there, the program is started with the answers
"1" (file input) and the file name on its standard input, and the listing
is read back as text.  The folder is removed afterwards unless keep=True.

The programs spread a sweep over every core they see; on a shared machine
they are pinned with taskset to a few CPUs (6 by default, --cpus on the
command line of the comparison scripts).

Run with /usr/bin/python3.
"""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BUILD = os.environ.get("MC_BUILD", os.path.join(ROOT, "build"))


def program_path(name, build=None):
    path = os.path.join(build or DEFAULT_BUILD, name, name)
    if not os.access(path, os.X_OK):
        raise FileNotFoundError(
            f"{path} not found; build first: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "
            f"-DMC_TESTS=OFF -DMC_BENCH=OFF && cmake --build build -j6")
    return path


def _cpu_prefix(cpus):
    if not cpus or shutil.which("taskset") is None:
        return []
    allowed = sorted(os.sched_getaffinity(0))
    return ["taskset", "-c", ",".join(str(c) for c in allowed[:cpus])]


def run(name, answers, build=None, cpus=6, keep=False, timeout=3600):
    """Runs program `name` with the parameter-file lines `answers`.

    Returns (listing text, console text).  Raises RuntimeError on a non-zero
    exit status, with the console and standard error in the message.
    """
    exe = program_path(name, build)
    work = tempfile.mkdtemp(prefix=f"mc-validation-{name}-", dir="/tmp")
    try:
        with open(os.path.join(work, "run.par"), "w", encoding="ascii") as fh:
            fh.write("\n".join(str(a) for a in answers) + "\n")
        proc = subprocess.run(_cpu_prefix(cpus) + [exe], input="1\nrun.par\n", cwd=work,
                              capture_output=True, text=True, timeout=timeout)
        if proc.returncode != 0:
            raise RuntimeError(f"{name} exited with status {proc.returncode} in {work}:\n"
                               f"{proc.stdout[-2000:]}\n{proc.stderr[-2000:]}")
        with open(os.path.join(work, f"{name}.out"), encoding="ascii", errors="replace") as fh:
            return fh.read(), proc.stdout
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
