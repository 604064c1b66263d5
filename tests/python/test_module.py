"""The Python module against the real programs: the same rows, bit for bit,
for the shipped examples and a few runs of our own; the dialogue's words
for a refused value; the same arrays on any number of threads, in forked
children too, and an interpreter that ends at once with its threads busy;
and the example study script."""

import csv
import multiprocessing
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
import pytest

import mutual_coupling as mc

SOURCE = os.environ["MC_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tests", "cli"))
import support  # noqa: E402  (the other end-to-end tests' helpers)

exe = support.exe

f32 = np.float32

# Units of the dialogues: metres per unit for mcvee, centimetres per unit
# for the patch programs, by the CSV's unit name.
VEE_UNITS = {1: ("in", f32(0.0254)), 2: ("ft", f32(0.3048)), 3: ("cm", f32(0.01)), 4: ("m", f32(1.0))}
PATCH_UNITS = {1: ("in", f32(2.54)), 2: ("cm", f32(1.0)), 3: ("mm", f32(0.1)), 4: ("m", f32(100.0))}


def run_program(prog, par_text, folder):
    par = os.path.join(folder, "run.par")
    with open(par, "w") as f:
        f.write(par_text)
    done = subprocess.run([exe(prog), par, "--csv", "run.csv", "--quiet"], cwd=folder,
                          capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    with open(os.path.join(folder, "run.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    with open(os.path.join(folder, prog + ".out"), "rb") as f:
        listing = f.read().decode("latin-1").split("\r\n")
    return rows, listing


def first_value(line):
    return re.split(r"[\s,]+", line.strip())[0]


# ---------------------------------------------------------------------------
# The listing's fields.

fixed, sci = support.fixed, support.sci

ROW = re.compile(r"^ *-?\d*\.\d{3}( |$)")


def listing_rows(listing):
    return [line for line in listing if ROW.match(line)]


# ---------------------------------------------------------------------------
# The parameters of a run, as the program holds them in single precision.


def vee_parameters(par_lines):
    v = [first_value(x) for x in par_lines]
    unit, factor = VEE_UNITS[int(v[1])]
    p = dict(length_m=float(f32(v[0]) * factor), diameter_m=float(f32(v[2]) * factor),
             tilt_deg=float(f32(v[3])), frequency_ghz=float(f32(v[4])), self_points=int(v[5]),
             mutual_points=int(v[6]))
    if v[7][0] in "yYsSdDjJ":
        h = re.split(r"[\s,]+", par_lines[8].strip())[:2]
        p["ground"] = True
        p["heights_m"] = (float(f32(h[0]) * factor), float(f32(h[1]) * factor))
    return p, factor


def vee_distance(row, factor, f):
    R = f32(row["separation"])
    if row["separation_unit"] == "wavelengths":
        return f32(f32(0.2997925) / f32(f)) * R
    return R * factor


def patch_parameters(prog, par_lines):
    v = [first_value(x) for x in par_lines]
    unit, factor = PATCH_UNITS[int(v[0])]
    sizes = [float(f32(f32(x) * factor)) / 100.0 for x in v[1:3 if prog == "mcrect" else 2]]
    f = f32(v[3 if prog == "mcrect" else 2])
    return sizes, float(f), factor


def patch_distance_cm(row, factor, f):
    R = f32(row["separation"])
    unit = row["separation_unit"]
    if unit == "wavelengths":
        return R * f32(f32(29.97925) / f32(f))
    if unit == "cm" and factor != f32(1.0):  # a mode other than 1 or 2 is in centimetres
        return R
    return R * factor


def sweeps(rows):
    out = {}
    for r in rows:
        out.setdefault(int(r["sweep"]), []).append(r)
    return [out[k] for k in sorted(out)]


def same_bits(a, b):
    return np.array_equal(np.asarray(a, np.float32).view(np.uint32),
                          np.asarray(b, np.float32).view(np.uint32))


def check_csv(rows, values, notes):
    """Every row of the CSV file against the module, to the bit."""
    for i, r in enumerate(rows):
        assert r["note"] == notes[i], (i, r)
        for column, got in values.items():
            if notes[i]:
                assert r[column] == ""
                assert np.isnan(got[i])
            else:
                assert same_bits(f32(r[column]), got[i]), (i, column, r[column], got[i])


def check_listing(listed, expected_per_sweep):
    """The listing's rows are the rows of the listed sweeps, in order."""
    at = 0
    matched = 0
    for expected in expected_per_sweep:
        if expected and listed[at:at + 1] == expected[:1]:
            assert listed[at:at + len(expected)] == expected
            at += len(expected)
            matched += 1
    assert at == len(listed), listed[at:at + 3]
    assert matched > 0


def vee_row_text(R, s, i):
    if s.notes[i]:
        return fixed(R, 9, 3) + "  " + s.notes[i]
    return (fixed(R, 9, 3) + fixed(s.coupling_db[i], 11, 3) + sci(s.z21_r11[i].real, 13, 4) +
            sci(s.z21_r11[i].imag, 12, 4) + sci(s.zin[i].real, 13, 4) + sci(s.zin[i].imag, 12, 4))


def patch_row_text(R, s, i):
    if s.notes[i]:
        return fixed(R, 9, 3) + "  " + s.notes[i]
    return (fixed(R, 9, 3) + fixed(s.coupling_db[i], 11, 3) + sci(s.y21_y11[i].real, 14, 3) +
            sci(s.y21_y11[i].imag, 14, 3))


def compare_vee(par_text, folder):
    rows, listing = run_program("mcvee", par_text, folder)
    p, factor = vee_parameters(par_text.splitlines())
    expected = []
    for sweep in sweeps(rows):
        d = np.array([vee_distance(r, factor, p["frequency_ghz"]) for r in sweep], np.float32)
        # The CSV's distance is the program's own, in metres.
        assert same_bits(d, [f32(r["separation_m"]) for r in sweep])
        s = mc.vee(separations_m=d.astype(np.float64), angle_deg=float(f32(sweep[0]["angle_deg"])),
                   **p)
        assert same_bits(d, s.separations_m)
        check_csv(sweep, {"coupling_db": s.coupling_db, "re_z21_r11": s.z21_r11.real,
                          "im_z21_r11": s.z21_r11.imag, "re_zin_ohm": s.zin.real,
                          "im_zin_ohm": s.zin.imag}, s.notes)
        expected.append([vee_row_text(float(f32(r["separation"])), s, i)
                         for i, r in enumerate(sweep)])
    self_lines = [x for x in listing if x.startswith(" Self impedance of dipole")]
    assert self_lines[0] == " Self impedance of dipole 1: " + fixed(s.z11.real, 8, 2) + fixed(
        s.z11.imag, 8, 2)
    assert self_lines[1] == " Self impedance of dipole 2: " + fixed(s.z22.real, 8, 2) + fixed(
        s.z22.imag, 8, 2)
    check_listing(listing_rows(listing), expected)
    return rows


PATCHES = {"mcrect": (mc.rect, ("length_m", "width_m")), "mcsqr": (mc.square, ("length_m",)),
           "mccirc": (mc.disc, ("radius_m",))}


def compare_patch(prog, par_text, folder):
    rows, listing = run_program(prog, par_text, folder)
    sizes, f, factor = patch_parameters(prog, par_text.splitlines())
    function, names = PATCHES[prog]
    expected = []
    for sweep in sweeps(rows):
        d_cm = np.array([patch_distance_cm(r, factor, f) for r in sweep], np.float32)
        s = function(**dict(zip(names, sizes)), frequency_ghz=f,
                     separations_m=d_cm.astype(np.float64) / 100.0,
                     angle_deg=float(f32(sweep[0]["angle_deg"])),
                     polarization=float(f32(sweep[0]["polarization"])),
                     points=int(sweep[0]["points"]))
        check_csv(sweep, {"coupling_db": s.coupling_db, "re_y21_y11": s.y21_y11.real,
                          "im_y21_y11": s.y21_y11.imag}, s.notes)
        expected.append([patch_row_text(float(f32(r["separation"])), s, i)
                         for i, r in enumerate(sweep)])
    check_listing(listing_rows(listing), expected)
    return rows


@pytest.fixture
def folder():
    base = os.path.join(tempfile.gettempdir(), "mc-tests")
    os.makedirs(base, exist_ok=True)
    d = tempfile.mkdtemp(prefix="python-", dir=base)
    yield d
    if not os.environ.get("MC_KEEP_TEST_FILES"):
        subprocess.run(["rm", "-rf", d])


def example(prog):
    with open(os.path.join(SOURCE, "examples", prog + ".par")) as f:
        return f.read()


@pytest.mark.parametrize("prog", ["mcvee", "mcrect", "mcsqr", "mccirc"])
def test_the_shipped_examples_give_the_programs_rows(prog, folder):
    if prog == "mcvee":
        rows = compare_vee(example(prog), folder)
    else:
        rows = compare_patch(prog, example(prog), folder)
    assert len(rows) > 20


# Runs of our own: other units, separations in the units, a tilt over
# ground, circular polarizations, rows that touch, a separation mode that
# falls back to centimetres.
OWN_RUNS = [
    ("mcvee", "30\n3\n0.8\n20\n0.3\n40\n12\ny\n40 25\n"
              "0\n5 80 15\n1\ny\nn\n"
              "30\n0.3 2.4 0.3\n1\ny\nn\n-1\n"),
    ("mcvee", "1\n2\n0.02\n0\n0.5\n30\n10\nn\n"
              "90\n0.04 0.3 0.05\n2\nn\nn\n"
              "0\n1.05 3.2 0.3\n1\ny\nn\n-1\n"),
    ("mcrect", "1\n1.2\n1.6\n4.8\n30\n-1\n9\n0.5,4,0.7\n1\ny\nn\n"
               "90\n1\n8\n0.2,2,0.3\n2\ny\nn\n0\n0\n9\n1,2,0\n"),
    ("mcsqr", "4\n0.031\n2.45\n45\n1\n7\n0.02,0.2,0.03\n1\ny\nn\n0\n0\n7\n1,2,0\n"),
    ("mccirc", "3\n24.2\n2.45\n10\n-1\n11\n4,20,3\n3\ny\nn\n"
               "60\n0.5\n6\n0.1,2.0,0.4\n2\ny\nn\n0\n0\n6\n1,2,0\n"),
]


@pytest.mark.parametrize("prog,par", OWN_RUNS)
def test_runs_of_other_units_and_geometries_give_the_programs_rows(prog, par, folder):
    rows = compare_vee(par, folder) if prog == "mcvee" else compare_patch(prog, par, folder)
    notes = {r["note"] for r in rows}
    assert "" in notes


def test_the_runs_of_our_own_reach_rows_without_a_result():
    # The first mcvee run starts with dipoles that touch, and so do the
    # first rectangles, squares and discs.
    d = np.array([0.0, 0.5])
    r = mc.rect(length_m=0.03, width_m=0.04, frequency_ghz=4.8, points=5, separations_m=d / 10)
    assert r.notes[0] == "no result: the elements touch or overlap"
    assert np.isnan(r.coupling_db[0]) and np.isnan(r.y21[0])
    assert r.notes[1] == "" and np.isfinite(r.coupling_db[1])


# ---------------------------------------------------------------------------
# Refused values: ValueError in the dialogue's words.

VEE = dict(length_m=0.5, diameter_m=0.01, frequency_ghz=0.2997925, self_points=250,
           mutual_points=20, separations_m=[0.5])
PATCH = dict(frequency_ghz=4.8, points=9, separations_m=[0.1])

ERRORS = [
    (mc.vee, dict(VEE, length_m=0.0), "invalid resonant length: it must be greater than 0 (got 0.0)"),
    (mc.vee, dict(VEE, diameter_m=-0.01),
     "invalid element diameter: it must be greater than 0 (got -0.01)"),
    (mc.vee, dict(VEE, tilt_deg=-90.0),
     "invalid element tilt: its size must be less than 90 degrees (got -90.0)"),
    (mc.vee, dict(VEE, frequency_ghz=0.5995850),
     "invalid frequency: the resonant length is 1 whole wavelength(s) at this frequency, so the "
     "feed current vanishes"),
    (mc.vee, dict(VEE, self_points=0), "invalid number of points: it must be at least 1 (got 0)"),
    (mc.vee, dict(VEE, mutual_points=25001),
     "invalid number of points: it must be at most 25000 (got 25001): the current table holds "
     "50000 elements"),
    (mc.vee, dict(VEE, ground=True, mutual_points=12501),
     "invalid ground answer: over ground the table of 4 x 12501 elements exceeds its 50000; use "
     "at most 12500 mutual points"),
    (mc.vee, dict(VEE, ground=True, heights_m=(0.3, 0.0)),
     "invalid heights: dipole 2 reaches z = 0.0 m, at or below the ground plane; every point "
     "must lie above it"),
    (mc.vee, dict(VEE, threads=-1),
     "invalid thread count: it must be 0 (every CPU) or 1 to 1024 (got -1)"),
    (mc.rect, dict(PATCH, length_m=0.03, width_m=0.0),
     "invalid non-resonant width: it must be greater than 0 (got 0.0)"),
    (mc.rect, dict(PATCH, length_m=0.03, width_m=0.04, points=1),
     "invalid points in integrals: it must be at least 2 (got 1)"),
    (mc.rect, dict(PATCH, length_m=0.03, width_m=0.04, points=102),
     "invalid points in integrals: it must be at most 101 (got 102)"),
    (mc.rect, dict(PATCH, length_m=2.0, width_m=0.04),
     "invalid frequency: "),
    (mc.square, dict(PATCH, length_m=0.03, frequency_ghz=-4.8),
     "invalid frequency: it must be greater than 0 (got -4.8)"),
    (mc.disc, dict(PATCH, radius_m=0.3), "invalid frequency: "),
]


@pytest.mark.parametrize("function,kwargs,words", ERRORS)
def test_refused_values_raise_value_error_in_the_dialogues_words(function, kwargs, words):
    with pytest.raises(ValueError) as e:
        function(**kwargs)
    assert str(e.value).startswith(words)


# The same refusals at the programs' keyboard: the line the dialogue writes
# before it asks again is the module's message.
KEYBOARD = [
    ("mcvee", "0\n0.5\n4\n0.01\n95\n", mc.vee, dict(VEE, tilt_deg=95.0)),
    ("mcvee", "0\n1\n4\n0.01\n0\n0.2997925\n", mc.vee, dict(VEE, length_m=1.0)),
    ("mcvee", "0\n0.5\n4\n0.01\n0\n0.2997925\n250\n30000\n", mc.vee, dict(VEE, mutual_points=30000)),
    ("mcrect", "0\n2\n300\n4\n4.8\n", mc.rect, dict(PATCH, length_m=3.0, width_m=0.04)),
    ("mcsqr", "0\n2\n200\n4.8\n", mc.square, dict(PATCH, length_m=2.0)),
    ("mccirc", "0\n2\n30\n4.8\n", mc.disc, dict(PATCH, radius_m=0.3)),
    ("mccirc", "0\n2\n2.4\n2.45\n0\n0\n1\n", mc.disc, dict(PATCH, radius_m=0.024, points=1,
                                                          frequency_ghz=2.45)),
]


@pytest.mark.parametrize("prog,answers,function,kwargs", KEYBOARD)
def test_the_programs_keyboard_says_the_same(prog, answers, function, kwargs, folder):
    done = subprocess.run([exe(prog)], cwd=folder, input=answers.encode(), capture_output=True)
    # The line follows the prompt of the question on its record.
    said = re.findall(r" Invalid [^\r\n]*", done.stdout.decode("latin-1"))
    assert len(said) == 1, done.stdout
    with pytest.raises(ValueError) as e:
        function(**kwargs)
    assert " " + str(e.value)[0].upper() + str(e.value)[1:] == said[0]


def test_separations_must_be_one_dimensional():
    with pytest.raises(ValueError):
        mc.disc(radius_m=0.0242, frequency_ghz=2.45, points=5, separations_m=[[0.1, 0.2]])


# ---------------------------------------------------------------------------
# Threads.


def test_any_number_of_threads_gives_the_same_arrays():
    d = np.linspace(0.0, 0.4, 57)
    runs = [mc.rect(length_m=0.0306, width_m=0.04, frequency_ghz=4.8, points=11,
                    separations_m=d, angle_deg=30, polarization=-1, threads=t) for t in (1, 3, 0)]
    for r in runs[1:]:
        assert same_bits(r.coupling_db, runs[0].coupling_db)
        assert same_bits(r.y21.view(np.float32), runs[0].y21.view(np.float32))
        assert r.notes == runs[0].notes
    vees = [mc.vee(**dict(VEE, separations_m=np.linspace(0.01, 2, 40), angle_deg=45,
                          self_points=700, threads=t)) for t in (1, 4, 0)]
    for v in vees[1:]:
        assert v.z11 == vees[0].z11
        assert same_bits(v.zin.view(np.float32), vees[0].zin.view(np.float32))
        assert v.notes == vees[0].notes


def test_python_threads_sweep_at_once_with_the_gil_released():
    d = np.linspace(0.05, 0.5, 30)
    alone = {name: f(d) for name, f in [
        ("disc", lambda d: mc.disc(radius_m=0.0242, frequency_ghz=2.45, points=21,
                                   separations_m=d, threads=2).coupling_db),
        ("square", lambda d: mc.square(length_m=0.04, frequency_ghz=2.45, points=9,
                                       separations_m=d, polarization=1, threads=2).coupling_db)]}
    got = {}

    def work(name):
        if name == "disc":
            got[name] = mc.disc(radius_m=0.0242, frequency_ghz=2.45, points=21, separations_m=d,
                                threads=2).coupling_db
        else:
            got[name] = mc.square(length_m=0.04, frequency_ghz=2.45, points=9, separations_m=d,
                                  polarization=1, threads=2).coupling_db

    workers = [threading.Thread(target=work, args=(n,)) for n in ("disc", "square") * 2]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for name in alone:
        assert same_bits(got[name], alone[name])


def disc_sweep(threads):
    return mc.disc(radius_m=0.0242, frequency_ghz=2.45, points=21,
                   separations_m=np.linspace(0.05, 0.5, 30), threads=threads).coupling_db


def test_forked_children_sweep_on_threads_of_their_own():
    # The parent's threads are running when multiprocessing forks its
    # workers; the children have none of them.
    here = disc_sweep(0)
    with multiprocessing.get_context("fork").Pool(2) as pool:
        children = pool.map_async(disc_sweep, [0, 0, 3, 1]).get(timeout=300)
    for c in children:
        assert same_bits(c, here)


def test_the_interpreter_ends_with_a_sweep_still_running():
    # A daemon thread is inside a long sweep on every CPU when the main
    # thread ends, and two more call short sweeps in a loop: the workers are
    # stopped and joined at exit while the sweeps' own threads are still
    # inside them (asking for the GIL, or about to), and the process ends
    # with the main thread's status, without a crash or a hang.
    code = """if True:
        import threading, time
        import numpy as np
        import mutual_coupling as mc
        mc.disc(radius_m=0.0242, frequency_ghz=2.45, points=21,
                separations_m=np.linspace(0.05, 0.5, 30), threads=0)
        far = np.linspace(0.05, 5.0, 1000000)
        threading.Thread(daemon=True, target=lambda: mc.rect(
            length_m=0.0306, width_m=0.04, frequency_ghz=4.8, points=101,
            separations_m=far, threads=0)).start()
        def again():
            while True:
                mc.rect(length_m=0.0306, width_m=0.04, frequency_ghz=4.8, points=21,
                        separations_m=np.linspace(0.05, 0.5, 40), threads=0)
        for _ in range(2):
            threading.Thread(daemon=True, target=again).start()
        time.sleep(0.3)
        print("ended")
    """
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == b"ended\n"


# ---------------------------------------------------------------------------
# Ctrl-C during a sweep.

# A sweep of half a minute or more on two threads, in a child process.
LONG_SWEEP = r"""
import numpy as np
import mutual_coupling as mc
print("sweeping", flush=True)
mc.vee(length_m=0.5, diameter_m=0.001, frequency_ghz=0.2997925, self_points=50,
       mutual_points=2000, separations_m=np.linspace(1.0, 3.0, 2000), threads=2)
print("finished", flush=True)
"""


def test_ctrl_c_stops_a_sweep_at_once(capsys):
    child = subprocess.Popen([sys.executable, "-c", LONG_SWEEP], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "sweeping\n"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        try:
            out, err = child.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            out, err = child.communicate()
        took = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
    with capsys.disabled():
        print(f"\nCtrl-C ended the sweep after {took:.3f} s")
    assert "finished" not in out
    assert "KeyboardInterrupt" in err, err
    assert took < 2.0


# ---------------------------------------------------------------------------
# The module's help and the example study.


def test_help_names_every_function_and_its_units():
    import pydoc
    text = pydoc.render_doc(mc, renderer=pydoc.plaintext)
    for word in ("vee(", "rect(", "square(", "disc(", "separations_m", "frequency_ghz",
                 "ValueError", "VeeSweep", "PatchSweep", "coupling_db"):
        assert word in text


def test_the_example_study_writes_its_png(folder):
    png = os.path.join(folder, "study.png")
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, os.path.join(SOURCE, "examples", "coupling_study.py"),
                           png], cwd=folder, env=env, capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    with open(png, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
    assert width >= 800 and height >= 400
    # Mostly white paper with curves drawn on it: not an empty page.
    import matplotlib.image
    pixels = matplotlib.image.imread(png)
    dark = (pixels[..., :3].mean(axis=2) < 0.5).mean()
    assert 0.001 < dark < 0.3
