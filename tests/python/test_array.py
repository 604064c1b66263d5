"""Arrays in the Python module: a line of 21 half-wave dipoles against the
closed form of the induced-EMF impedances; every Touchstone file the module
writes read back by scikit-rf, with non-reciprocal fixtures that show the
order of a 2-port and a 3-port; the passivity of S; the matrix the same,
bit for bit, as mcarray's for its examples; the progress line of mcarray
on a terminal; and the element objects and arrays as Python has them."""

import csv
import os
import pickle
import pty
import subprocess
import sys
import tomllib

import numpy as np
import pytest

import mutual_coupling as mc

SOURCE = os.environ["MC_SOURCE_DIR"]
BUILD = os.environ["MC_BUILD_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "validation"))
import closed_form  # noqa: E402  (the closed forms of the validation page)

LAMBDA = 0.2997925 / 4.8  # m at 4.8 GHz
MCARRAY = os.path.join(BUILD, "mcarray", "mcarray")


def half_wave(**kw):
    """Half-wave dipoles at 1 m wavelength, as validation/closed_form.py
    runs mcvee."""
    p = dict(length_m=0.5, diameter_m=0.01, frequency_ghz=0.2997925, self_points=250,
             mutual_points=50)
    p.update(kw)
    return mc.VeeElement(**p)


# ---------------------------------------------------------------------------
# The closed form.

def test_line_of_21_half_wave_dipoles_against_the_closed_form():
    """Side by side at 0.5 wavelengths: every mutual entry against the
    closed-form Z21 at its distance, and the self term against the same
    formula at the wire radius (the induced-EMF self impedance of a wire of
    radius a), within 2e-4 of R11."""
    a = mc.Array.grid(half_wave(), nx=1, ny=21, dx_m=0.0, dy_m=0.5)
    Z = a.matrix.astype(complex)
    R11 = Z[0, 0].real
    worst = 0.0
    for m in range(21):
        for n in range(21):
            d = 0.005 if m == n else 0.5 * abs(m - n)
            worst = max(worst, abs(Z[m, n] - closed_form.z21_closed(d)) / R11)
    assert worst < 2e-4


# ---------------------------------------------------------------------------
# Touchstone files read back by scikit-rf.

skrf = pytest.importorskip("skrf")


def read_back(path):
    n = skrf.Network(path)
    return n.f / 1e9, n.s, n.z0


# N = 1, 2, 3, 4, 5, 8 and 11 ports: every element, one and several
# frequencies, S at two references and the dipoles' own Z.
FILES = [
    (1, lambda: mc.Array(mc.DiscElement(radius_m=0.2 * LAMBDA, frequency_ghz=4.8, points=21),
                         np.zeros((1, 2))), "S", 50.0),
    (2, lambda: mc.Array(half_wave(frequency_ghz=[0.29, 0.2997925, 0.31]),
                         [[0, 0], [0.1, 0.3]]), "S", 50.0),
    (3, lambda: mc.Array.grid(mc.SquareElement(length_m=0.35 * LAMBDA, frequency_ghz=4.8,
                                               points=15, polarization=1.0),
                              nx=3, ny=1, dx_m=0.5 * LAMBDA, dy_m=0.0), "S", 75.0),
    (4, lambda: mc.Array.grid(mc.RectElement(length_m=0.0306, width_m=0.04, frequency_ghz=4.8,
                                             points=11),
                              nx=2, ny=2, dx_m=0.05, dy_m=0.06), "S", 50.0),
    (5, lambda: mc.Array(half_wave(frequency_ghz=[0.28, 0.3]),
                         [[0, 0], [0, 0.5], [0, 1.0], [0.8, 0.2], [0.8, 0.9]]), "Z", 50.0),
    (8, lambda: mc.Array.grid(half_wave(ground=True), nx=2, ny=4, dx_m=0.7, dy_m=0.5,
                              height_m=0.3), "S", 50.0),
    (11, lambda: mc.Array.grid(mc.DiscElement(radius_m=0.2 * LAMBDA, frequency_ghz=4.8,
                                              points=9),
                               nx=11, ny=1, dx_m=0.6 * LAMBDA, dy_m=0.0), "S", 50.0),
]


@pytest.mark.parametrize("ports,make,parameter,z0", FILES, ids=[f"{f[0]}-port" for f in FILES])
def test_scikit_rf_reads_every_file_back(tmp_path, ports, make, parameter, z0):
    a = make()
    assert a.size == ports
    path = str(tmp_path / f"array.s{ports}p")
    written = a.write_touchstone(path, parameter=parameter, z0=z0)
    want = written.reshape(-1, ports, ports)
    if parameter == "S":
        f, s, ref = read_back(path)
        assert np.all(ref == z0)
    else:
        # scikit-rf's networks hold S only; its reader of the file's values
        # takes any parameter, here Z normalised to R.
        t = skrf.io.touchstone.Touchstone(path)
        assert (t.parameter, float(t.resistance)) == ("z", z0)
        f, s = t.get_sparameter_arrays()
        f, s = f / 1e9, s * z0
    np.testing.assert_allclose(f, a.frequencies_ghz, rtol=1e-12)
    assert np.max(np.abs(s - want)) <= 1e-6 * np.max(np.abs(want))


def test_scikit_rf_reads_non_reciprocal_fixtures_in_place(tmp_path):
    """A 2-port whose S21 and S12 differ, and a 3-port circulator, through
    the writer: each value arrives where it was meant to go."""
    two = np.array([[[0.1 + 0.2j, 0.01 - 0.02j], [0.9 - 0.3j, 0.3 + 0.4j]],
                    [[0.2, 0.02j], [0.8j, -0.3]]])
    path = str(tmp_path / "two.s2p")
    mc.write_touchstone(path, [1.0, 2.0], two)
    _, s, _ = read_back(path)
    np.testing.assert_allclose(s, two, atol=1e-12)
    # The order on the line is N11 N21 N12 N22.
    data = open(path).read().splitlines()[-1].split()
    assert [float(x) for x in data[1:5]] == [0.2, 0.0, 0.0, 0.8]

    three = np.zeros((1, 3, 3), complex)
    three[0, 1, 0] = three[0, 2, 1] = three[0, 0, 2] = 1.0
    three[0, 0, 1] = 0.05j
    path = str(tmp_path / "three.s3p")
    mc.write_touchstone(path, 4.8, three[0], comments=["a circulator"])
    _, s, _ = read_back(path)
    np.testing.assert_allclose(s, three, atol=1e-12)


# ---------------------------------------------------------------------------
# Passivity.

def max_singular(S):
    return np.linalg.svd(S, compute_uv=False).max()


PATCHES = [
    mc.RectElement(length_m=0.3 * LAMBDA, width_m=0.4 * LAMBDA, frequency_ghz=4.8, points=11),
    mc.RectElement(length_m=0.3 * LAMBDA, width_m=0.4 * LAMBDA, frequency_ghz=4.8, points=11,
                   polarization=-1.0),
    mc.SquareElement(length_m=0.35 * LAMBDA, frequency_ghz=4.8, points=12),
    mc.DiscElement(radius_m=0.2 * LAMBDA, frequency_ghz=4.8, points=13),
    mc.DiscElement(radius_m=0.2 * LAMBDA, frequency_ghz=4.8, points=13, polarization=1.0),
]


def size_of(e):
    p = e.parameters
    if e.kind == "rect":
        return p["length_m"], p["width_m"]
    if e.kind == "square":
        return p["length_m"], p["length_m"]
    return 2 * p["radius_m"], 2 * p["radius_m"]


@pytest.mark.parametrize("element", PATCHES, ids=lambda e: f"{e.kind}-{e.parameters['polarization']}")
@pytest.mark.parametrize("gap", [0.05, 0.1, 0.5])
def test_patch_arrays_are_passive(element, gap):
    """Neighbours 0.05 wavelengths apart and more, edge to edge."""
    w, h = size_of(element)
    a = mc.Array.grid(element, nx=5, ny=4, dx_m=w + gap * LAMBDA, dy_m=h + gap * LAMBDA)
    assert max_singular(a.s(z0=50.0)) <= 1 + 1e-5


@pytest.mark.parametrize("ground", [False, True])
@pytest.mark.parametrize("spacing", [0.5, 0.7])
def test_dipole_arrays_half_a_wavelength_apart_are_passive(ground, spacing):
    a = mc.Array.grid(half_wave(ground=ground, tilt_deg=10.0), nx=3, ny=6,
                      dx_m=0.5 + spacing, dy_m=spacing, height_m=0.3 if ground else 0.0)
    assert max_singular(a.s(z0=50.0)) <= 1 + 1e-5


def test_dense_dipoles_depart_from_passivity_by_their_self_resistance_deficit():
    """Closer than about half a wavelength a line of dipoles can radiate
    almost nothing (super-directive currents), and Re Z of the model comes
    within the self term's deficit of singular: the induced-EMF self
    resistance of a wire of radius a is R(a), below the thin-wire R(0) that
    the mutual resistance tends to as the wires close in. Re Z is then
    indefinite by that deficit, and no more."""
    e = half_wave(mutual_points=250)
    a = mc.Array.grid(e, nx=1, ny=8, dx_m=0.0, dy_m=0.05)
    Z = a.matrix.astype(complex)
    deficit = closed_form.z11_closed_re() - Z[0, 0].real
    assert 0.01 < deficit < 0.02  # ohm, (ka)^2 small
    lowest = np.linalg.eigvalsh(Z.real).min()
    assert -1.1 * deficit < lowest < 0.0
    # The same line half a wavelength apart has no such currents.
    wide = mc.Array.grid(e, nx=1, ny=8, dx_m=0.0, dy_m=0.5)
    assert np.linalg.eigvalsh(wide.matrix.real.astype(float)).min() > 1.0


# ---------------------------------------------------------------------------
# mcarray and the module.

def run_example(name, folder):
    done = subprocess.run([MCARRAY, os.path.join(SOURCE, "examples", name), "--quiet"],
                          cwd=folder, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    with open(os.path.join(SOURCE, "examples", name), "rb") as f:
        return tomllib.load(f)


def csv_matrix(path, n, frequencies):
    """The matrix of mcarray's CSV file (each pair once), and its positions."""
    M = np.zeros((frequencies, n, n), np.complex64)
    where = np.zeros((n, 3))
    f_index = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            k = f_index.setdefault(row["frequency_ghz"], len(f_index))
            m, j = int(row["m"]) - 1, int(row["n"]) - 1
            re = row.get("re_z_ohm", row.get("re_y_s"))
            im = row.get("im_z_ohm", row.get("im_y_s"))
            M[k, m, j] = M[k, j, m] = np.complex64(np.float32(re) + 1j * np.float32(im))
            where[m] = [float(row["xm_m"]), float(row["ym_m"]), float(row["zm_m"])]
    return M, where


def test_array_gives_the_matrix_of_mcarray_bit_for_bit(tmp_path):
    job = run_example("patch_grid.toml", str(tmp_path))
    e, l = job["element"], job["layout"]
    element = mc.RectElement(length_m=e["length_m"], width_m=e["width_m"],
                             frequency_ghz=e["frequency_ghz"], points=e["points"])
    wavelength = 0.2997925 / e["frequency_ghz"]
    a = mc.Array.grid(element, nx=l["nx"], ny=l["ny"], dx_m=l["dx_wavelengths"] * wavelength,
                      dy_m=l["dy_wavelengths"] * wavelength)
    M, where = csv_matrix(str(tmp_path / "patch_grid.csv"), 16, 1)
    np.testing.assert_array_equal(where, a.positions_m)
    assert np.array_equal(M[0].view(np.uint64), a.matrix.view(np.uint64))

    job = run_example("dipole_line.toml", str(tmp_path))
    e = job["element"]
    positions = np.loadtxt(os.path.join(SOURCE, "examples", job["layout"]["positions_csv"]),
                           delimiter=",", skiprows=2)
    line = mc.Array(half_wave(frequency_ghz=e["frequency_ghz"], diameter_m=e["diameter_m"],
                              self_points=e["self_points"], mutual_points=e["mutual_points"]),
                    positions)
    M, _ = csv_matrix(str(tmp_path / "dipole_line.csv"), 7, 5)
    assert np.array_equal(M.view(np.uint64), line.matrix.view(np.uint64))
    # And its Touchstone file is the module's.
    _, s, _ = read_back(str(tmp_path / "dipole_line.s7p"))
    assert np.max(np.abs(s - line.s(z0=50.0))) < 1e-10


def test_polarized_arrays_are_the_same_from_mcarray_the_module_and_the_pair(tmp_path):
    """Circularly polarized squares: mcarray's matrix CSV is the module's
    matrix bit for bit (its diagonal no longer G), its conjugate-reference
    S the module's, its Touchstone S the module's as scikit-rf reads it;
    and two of them couple as the pair program lists, through the file as
    through the module. The matrix has no blocks of its own."""
    side = 0.35 * LAMBDA
    element = ('[element]\ntype = "square"\nlength_m = %r\nfrequency_ghz = 4.8\npoints = 12\n'
               'polarization = -1\n' % side)
    (tmp_path / "cp.toml").write_text(
        element + '[layout]\nnx = 3\nny = 2\ndx_wavelengths = 0.6\ndy_wavelengths = 0.5\n'
        '[output]\ntouchstone = "cp.s6p"\nmatrix_csv = "cp.csv"\n')
    done = subprocess.run([MCARRAY, "cp.toml", "--quiet"], cwd=tmp_path, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    e = mc.SquareElement(length_m=side, frequency_ghz=4.8, points=12, polarization=-1.0)
    a = mc.Array.grid(e, nx=3, ny=2, dx_m=0.6 * LAMBDA, dy_m=0.5 * LAMBDA)
    assert a.polarized
    M, _ = csv_matrix(str(tmp_path / "cp.csv"), 6, 1)
    assert np.array_equal(M[0].view(np.uint64), a.matrix.view(np.uint64))
    G = e.self_term()
    assert np.all(np.abs(np.diag(a.matrix) - G) > 1e-3 * G)
    with open(tmp_path / "cp.csv", newline="") as f:
        for row in csv.DictReader(f):
            m, n = int(row["m"]) - 1, int(row["n"]) - 1
            sc = complex(float(row["re_s_conjugate"]), float(row["im_s_conjugate"]))
            assert abs(sc - a.s(z0="conjugate")[m, n]) < 1e-12
    _, s, _ = read_back(str(tmp_path / "cp.s6p"))
    assert np.max(np.abs(s[0] - a.s(z0=50.0))) < 1e-10
    assert "polarization network" in (tmp_path / "cp.s6p").read_text()
    with pytest.raises(ValueError, match="has no block of it alone"):
        a.block(0, 2, 0, 2)

    # Two of them 0.7 wavelengths apart on a line at 30 degrees.
    d = 0.7 * LAMBDA
    x, y = d * np.cos(np.radians(30.0)), d * np.sin(np.radians(30.0))
    (tmp_path / "two.csv").write_text("x_m,y_m\n0,0\n%r,%r\n" % (x, y))
    (tmp_path / "two.toml").write_text(
        element + '[layout]\npositions_csv = "two.csv"\n[output]\nmatrix_csv = "two_m.csv"\n')
    done = subprocess.run([MCARRAY, "two.toml", "--quiet"], cwd=tmp_path, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    with open(tmp_path / "two_m.csv", newline="") as f:
        row = [r for r in csv.DictReader(f) if (r["m"], r["n"]) == ("1", "2")][0]
    s21 = complex(float(row["re_s_conjugate"]), float(row["im_s_conjugate"]))
    pair = mc.square(length_m=side, frequency_ghz=4.8, points=12, separations_m=np.array([d]),
                     angle_deg=30.0, polarization=-1.0)
    assert abs(10 * np.log10(abs(s21) ** 2) - pair.coupling_db[0]) < 1e-4
    two = mc.Array(e, np.array([[0.0, 0.0], [x, y]]))
    assert abs(10 * np.log10(abs(two.s(z0="conjugate")[1, 0]) ** 2) - pair.coupling_db[0]) < 1e-4


def test_mcarray_shows_progress_on_a_terminal(tmp_path):
    """A fill of more than a second draws its line on a terminal, and erases
    it; nothing reaches a pipe."""
    rng = np.random.default_rng(3)
    side = 30
    with open(tmp_path / "p.csv", "w") as f:
        f.write("x_m,y_m\n")
        for k in range(900):
            f.write(f"{(k % side) * 0.05 + rng.uniform(0, 0.01)},"
                    f"{(k // side) * 0.05 + rng.uniform(0, 0.01)}\n")
    (tmp_path / "a.toml").write_text(
        '[element]\ntype = "disc"\nradius_m = 0.0125\nfrequency_ghz = 4.8\npoints = 9\n'
        '[layout]\npositions_csv = "p.csv"\n[output]\ntouchstone = "a.s900p"\n')
    screen, term = pty.openpty()
    p = subprocess.Popen([MCARRAY, "a.toml", "--threads", "1"], cwd=tmp_path,
                         stdout=subprocess.DEVNULL, stderr=term, env=dict(os.environ,
                                                                          MC_CPU="scalar"))
    os.close(term)
    got = b""
    while True:
        try:
            chunk = os.read(screen, 4096)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    assert p.wait() == 0
    os.close(screen)
    assert b"mcarray: the matrix of 900 elements" in got, got
    assert got.endswith(b"\r")  # the line is taken back
    piped = subprocess.run([MCARRAY, "a.toml", "--threads", "1", "--quiet"], cwd=tmp_path,
                           capture_output=True)
    assert piped.returncode == 0 and piped.stderr == b"" and piped.stdout == b""


def test_elements_and_arrays_as_python_has_them():
    e = half_wave(frequency_ghz=[0.29, 0.3])
    a = mc.Array(e, [[0, 0], [0, 0.6], [0.7, 0.2]])
    assert a.kind == "Z" and a.size == 3
    assert a.matrix.shape == (2, 3, 3) and a.matrix.dtype == np.complex64
    assert a.s(z0="conjugate").shape == (2, 3, 3)
    assert not a.matrix.flags.writeable
    # The matrix at frequency k is the pair call at each offset.
    assert a.matrix[1, 2, 1] == np.complex64(e.mutual(dx_m=0.7, dy_m=-0.4, frequency=1))
    assert a.matrix[0, 0, 0] == np.complex64(e.self_term())
    # Arrays and elements travel by pickle (to Dask's workers) unchanged.
    b = pickle.loads(pickle.dumps(a))
    assert np.array_equal(b.matrix.view(np.uint64), a.matrix.view(np.uint64))
    assert pickle.loads(pickle.dumps(e)).parameters == e.parameters
    with pytest.raises(ValueError, match="elements 1 at .* and 2 at .* touch or overlap"):
        mc.Array(e, [[0, 0], [0.2, 0.005]])
    with pytest.raises(ValueError, match="positions_m must be an"):
        mc.Array(e, [0, 0, 1])
    with pytest.raises(ValueError, match="z0 must be"):
        a.s(z0="matched")
