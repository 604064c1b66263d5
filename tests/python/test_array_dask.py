"""The matrix of 2,000 elements filled on a Dask LocalCluster of two
workers, block by block into a memory-mapped file: the same bits as the
fill on this machine. An array of polarized patches, which has no blocks
of its own, refused before any task is sent."""

import numpy as np
import pytest

import mutual_coupling as mc

distributed = pytest.importorskip("distributed")


def test_two_workers_fill_the_same_bits_as_the_local_fill(tmp_path):
    wavelength = 0.2997925 / 4.8
    rng = np.random.default_rng(11)
    side = 45
    k = np.arange(2000)
    # An irregular layout: almost every pair has an offset of its own.
    positions = np.stack([(k % side) * 0.7 * wavelength, (k // side) * 0.7 * wavelength], 1)
    positions += rng.uniform(-0.1, 0.1, positions.shape) * wavelength
    a = mc.Array(mc.DiscElement(radius_m=0.2 * wavelength, frequency_ghz=4.8, points=5),
                 positions)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        filled = a.matrix_dask(client, str(tmp_path / "matrix.npy"), block=600)
    local = a.matrix
    assert filled.shape == (2000, 2000)
    assert np.array_equal(filled.view(np.uint64), local.view(np.uint64))
    # The file is a plain .npy, to be opened again without loading it.
    again = np.load(tmp_path / "matrix.npy", mmap_mode="r")
    assert np.array_equal(again[1999].view(np.uint64), local[1999].view(np.uint64))


def test_a_polarized_array_is_refused_before_any_task(tmp_path):
    wavelength = 0.2997925 / 4.8
    a = mc.Array.grid(mc.DiscElement(radius_m=0.2 * wavelength, frequency_ghz=4.8, points=5,
                                     polarization=1.0),
                      nx=3, ny=1, dx_m=0.6 * wavelength, dy_m=0.0)

    class Untouched:
        def __getattr__(self, name):
            raise AssertionError("the client was used: " + name)

    with pytest.raises(ValueError, match="not filled block by block.*with .matrix"):
        a.matrix_dask(Untouched(), str(tmp_path / "matrix.npy"))
    assert not (tmp_path / "matrix.npy").exists()
