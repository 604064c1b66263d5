"""Array.scan in the Python module: the same numbers, bit for bit, as
mcarray's scan CSV for its three scan examples, for weights from a file and
for circularly polarized patches at their feeds; the directions in the
CSV's order and the arrays shaped (directions, elements); and the
refusals as ValueError with the library's message."""

import csv
import os
import subprocess
import tomllib

import numpy as np
import pytest

import mutual_coupling as mc

SOURCE = os.environ["MC_SOURCE_DIR"]
BUILD = os.environ["MC_BUILD_DIR"]
MCARRAY = os.path.join(BUILD, "mcarray", "mcarray")
WAVELENGTH_GHZ_M = 0.2997925


def run(toml_path, folder):
    done = subprocess.run([MCARRAY, str(toml_path), "--quiet"], cwd=folder, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    with open(toml_path, "rb") as f:
        return tomllib.load(f)


def read_scan_csv(path):
    """The CSV's columns as numpy arrays (directions, elements) by name;
    each cell is the shortest text that reads back as its double."""
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    elements = max(int(r["element"]) for r in rows)
    assert [int(r["element"]) for r in rows] == list(range(1, elements + 1)) * (
        len(rows) // elements)
    out = {}
    for k in rows[0]:
        if k == "drive":
            out[k] = {r[k] for r in rows}
        else:
            out[k] = np.array([float(r[k]) for r in rows]).reshape(-1, elements)
    return out


def element_of(e):
    if e["type"] == "vee":
        return mc.VeeElement(length_m=e["length_m"], diameter_m=e["diameter_m"],
                             frequency_ghz=e["frequency_ghz"], self_points=e["self_points"],
                             mutual_points=e["mutual_points"])
    return mc.SquareElement(length_m=e["length_m"], frequency_ghz=e["frequency_ghz"],
                            points=e["points"], polarization=e.get("polarization", 0.0))


def grid_of(job):
    e, l = job["element"], job["layout"]
    wavelength = WAVELENGTH_GHZ_M / e["frequency_ghz"]
    return mc.Array.grid(element_of(e), nx=l["nx"], ny=l["ny"],
                         dx_m=l.get("dx_wavelengths", 0.0) * wavelength,
                         dy_m=l.get("dy_wavelengths", 0.0) * wavelength)


def angles(v):
    if isinstance(v, dict):
        return np.arange(v["from"], v["to"] + 1e-9 * v["step"], v["step"])
    return np.atleast_1d(np.array(v, float))


def scan_of(a, s, **kw):
    """The module's scan of a [scan] table: every theta at every phi."""
    theta = angles(s["theta_deg"])
    phi = angles(s.get("phi_deg", [0.0, 90.0]))
    z0 = s.get("z0_ohm", "conjugate")
    taper = {k: s[k] for k in ("pedestal_db", "nbar", "sidelobe_db") if k in s}
    return a.scan(theta[None, :], phi[:, None], taper=s.get("taper", "uniform"),
                  drive=s.get("drive", "generators"), z0=z0, **taper, **kw)


def assert_same(c, r, a):
    """The module's scan is the CSV's, bit for bit."""
    n = r.gamma.shape[1]
    assert r.gamma.shape == c["re_gamma"].shape == r.active.shape
    assert c["drive"] == {r.drive}
    v = "z_ohm" if r.kind == "Z" else "y_s"
    np.testing.assert_array_equal(c["theta_deg"][:, 0], r.theta_deg)
    np.testing.assert_array_equal(c["phi_deg"][:, 0], r.phi_deg)
    np.testing.assert_array_equal(c["element"][0], np.arange(1, n + 1))
    for col, pos in (("x_m", 0), ("y_m", 1), ("z_m", 2)):
        np.testing.assert_array_equal(c[col][0], a.positions_m[:, pos])
    np.testing.assert_array_equal(c["weight"][0], r.weights)
    np.testing.assert_array_equal(c["re_gamma"], r.gamma.real)
    np.testing.assert_array_equal(c["im_gamma"], r.gamma.imag)
    np.testing.assert_array_equal(c["abs_gamma"], r.abs_gamma)
    np.testing.assert_array_equal(c["gamma_db"], r.gamma_db)
    np.testing.assert_array_equal(c["vswr"], r.vswr)
    np.testing.assert_array_equal(c["re_" + v], r.active.real)
    np.testing.assert_array_equal(c["im_" + v], r.active.imag)
    np.testing.assert_array_equal(c["mismatch_efficiency"][:, 0], r.efficiency)
    assert np.all(c["mismatch_efficiency"] == c["mismatch_efficiency"][:, :1])


@pytest.mark.parametrize("name", ["scan_dipole_line", "scan_dipole_grid", "scan_patch_grid"])
def test_the_examples_scan_as_mcarray_writes_them(tmp_path, name):
    job = run(os.path.join(SOURCE, "examples", name + ".toml"), tmp_path)
    a = grid_of(job)
    r = scan_of(a, job["scan"])
    c = read_scan_csv(tmp_path / job["output"]["scan_csv"])
    assert_same(c, r, a)
    # Every theta at every phi, theta the faster; the derived columns are
    # the quantities they name.
    theta, phi = angles(job["scan"]["theta_deg"]), angles(job["scan"].get("phi_deg", [0, 90]))
    assert r.gamma.shape == (theta.size * phi.size, a.size)
    np.testing.assert_array_equal(r.theta_deg, np.tile(theta, phi.size))
    np.testing.assert_array_equal(r.phi_deg, np.repeat(phi, theta.size))
    assert np.allclose(r.gamma_db, 20 * np.log10(np.abs(r.gamma)), rtol=0, atol=1e-12)
    g = r.abs_gamma
    with np.errstate(divide="ignore"):
        want = np.where(g < 1, (1 + g) / (1 - g), np.inf)
    assert np.allclose(r.vswr, want, rtol=1e-12, atol=0)
    # With the matrix already formed the scan takes it: the same bits.
    a.matrix
    again = scan_of(a, job["scan"])
    assert np.array_equal(again.gamma.view(np.uint64), r.gamma.view(np.uint64))


def test_weights_and_polarized_feeds_as_mcarray_writes_them(tmp_path):
    """Weights from a file, generators at 50 ohm, on three dipoles in a
    list; and circularly polarized squares with imposed feed voltages."""
    (tmp_path / "p.csv").write_text("x_m,y_m\n0,0\n0,0.5\n0,1.1\n")
    (tmp_path / "w.csv").write_text("element, weight\n3, 0.5\n1, 1\n2, -2\n")
    (tmp_path / "d.toml").write_text(
        '[element]\ntype = "vee"\nlength_m = 0.5\ndiameter_m = 0.01\n'
        'frequency_ghz = 0.2997925\nself_points = 100\nmutual_points = 20\n'
        '[layout]\npositions_csv = "p.csv"\n[scan]\ntheta_deg = [0, 20, 40]\nphi_deg = 90\n'
        'weights_csv = "w.csv"\nz0_ohm = 50\n[output]\nscan_csv = "d.csv"\n')
    job = run(tmp_path / "d.toml", tmp_path)
    line = mc.Array(element_of(job["element"]), np.array([[0, 0], [0, 0.5], [0, 1.1]], float))
    r = line.scan([0, 20, 40], 90, taper=np.array([1.0, -2.0, 0.5]), z0=50)
    assert_same(read_scan_csv(tmp_path / "d.csv"), r, line)
    np.testing.assert_array_equal(r.reference, np.full(3, 50.0))

    side = 0.35 * WAVELENGTH_GHZ_M / 4.8
    (tmp_path / "cp.toml").write_text(
        '[element]\ntype = "square"\nlength_m = %r\nfrequency_ghz = 4.8\npoints = 11\n'
        'polarization = -1\n[layout]\nnx = 3\nny = 3\ndx_wavelengths = 0.5\n'
        'dy_wavelengths = 0.5\n[scan]\ntheta_deg = [0, 15, 30]\ndrive = "imposed"\n'
        '[output]\nscan_csv = "cp.csv"\n' % side)
    job = run(tmp_path / "cp.toml", tmp_path)
    a = grid_of(job)
    assert a.polarized
    r = scan_of(a, job["scan"])
    assert_same(read_scan_csv(tmp_path / "cp.csv"), r, a)
    # Y' of the feeds, not a sum over the offsets.
    Y = a.matrix.astype(complex)
    x = np.exp(-2j * np.pi / (WAVELENGTH_GHZ_M / 4.8) * np.sin(np.radians(r.theta_deg[:, None])) *
               (np.cos(np.radians(r.phi_deg[:, None])) * a.positions_m[None, :, 0] +
                np.sin(np.radians(r.phi_deg[:, None])) * a.positions_m[None, :, 1]))
    assert np.allclose(r.active, (x @ Y.T) / x, rtol=1e-9, atol=0)
    with pytest.raises(ValueError, match="whole 2N-port"):
        a.scan(0, 0, drive="imposed", product="direct")


def test_refusals_are_value_errors_with_the_message():
    a = mc.Array.grid(mc.SquareElement(length_m=0.35, frequency_ghz=WAVELENGTH_GHZ_M, points=11),
                      nx=3, ny=3, dx_m=0.5, dy_m=0.5)
    cases = [
        (dict(theta_deg=91), "invalid theta: it must lie from -90 to 90 degrees"),
        (dict(theta_deg=[]), "a scan needs at least one direction"),
        (dict(theta_deg=[0, 1], phi_deg=[0, 1, 2]), "broadcast together"),
        (dict(theta_deg="ten"), "broadcast together"),
        (dict(theta_deg=0, taper="hann"), "taper must be 'uniform', 'cosine', 'taylor'"),
        (dict(theta_deg=0, taper="cosine", pedestal_db=3), "at most 0"),
        (dict(theta_deg=0, taper="taylor", nbar=0), "from 1 to 100"),
        (dict(theta_deg=0, taper="taylor", sidelobe_db=-10), "-13.26 dB"),
        (dict(theta_deg=0, nbar=4), "nbar is given with taper 'uniform'"),
        (dict(theta_deg=0, taper=[1, 2]), "one for each element (9), got 2"),
        (dict(theta_deg=0, taper=[1] * 8 + [0]), "weight of element 9"),
        (dict(theta_deg=0, drive="amplifiers"), "drive must be 'generators' or 'imposed'"),
        (dict(theta_deg=0, z0=-50), "z0 must be greater than 0 ohm"),
        (dict(theta_deg=0, z0="matched"), "a resistance in ohm or 'conjugate'"),
        (dict(theta_deg=0, frequency=1), "1 frequencies, numbered from 0"),
        (dict(theta_deg=0, product="direct"), "solved from the matrix itself"),
        (dict(theta_deg=0, product="sparse"), "product must be"),
    ]
    for kw, says in cases:
        with pytest.raises(ValueError, match=says.replace("(", r"\(").replace(")", r"\)")):
            a.scan(**kw)
    # A list of positions takes weights, not a taper of rows and columns.
    line = mc.Array(a.element, np.array([[0, 0], [0.5, 0], [0, 0.6]]))
    with pytest.raises(ValueError, match="a list of positions takes weights"):
        line.scan(0, taper="cosine")
    assert line.scan([0, 10], taper=[1, 2, 3]).gamma.shape == (2, 3)
