# The matrix of a large array filled on a Dask cluster, block by block,
# into a memory-mapped .npy file. Run by the module at import: these names
# belong to mutual_coupling, so that workers that import it find them.


def _array_block(array, frequency, r0, r1, c0, c1, threads):
    """One block of the matrix, computed on a worker."""
    return r0, c0, array.block(r0, r1, c0, c1, frequency=frequency, threads=threads)


def _array_matrix_dask(self, client, path, *, block=1024, frequency=0, threads=1):
    """Fill the matrix on the Dask cluster of `client` into the .npy file
    `path`, block by block, and return it as a numpy memmap (complex64,
    N x N, opened read-write).

    The blocks above the diagonal (block x block entries, a task each) are
    computed on the workers, each on `threads` threads; each one's
    transpose is the block below. The client writes every block as it
    arrives, so no machine holds more than a few blocks: the file may be
    larger than any one's memory. The entries are the bits that
    `self.matrix` has. Needs distributed (Debian python3-distributed).

    An array of polarized patches is refused (ValueError) before any task
    is sent: each entry of its matrix depends on the whole 2N-port of the
    modes, which is formed and solved whole by `self.matrix`.
    """
    import numpy as np
    from distributed import as_completed

    n = self.size
    if self.polarized:
        raise ValueError("an array of polarized patches is not filled block by block: each "
                         "entry of its matrix comes from the whole 2N-port of the elements' "
                         "modes, reduced through every element's polarization network; form "
                         "it whole with .matrix")
    if block < 1:
        raise ValueError("block must be at least 1 (got %r)" % (block,))
    out = np.lib.format.open_memmap(path, mode="w+", dtype=np.complex64, shape=(n, n))
    remote = client.scatter(self, broadcast=True)
    tasks = []
    for r0 in range(0, n, block):
        for c0 in range(r0, n, block):
            tasks.append(client.submit(_array_block, remote, frequency, r0, min(r0 + block, n),
                                       c0, min(c0 + block, n), threads, pure=False))
    for task in as_completed(tasks):
        r0, c0, values = task.result()
        rows, cols = values.shape
        out[r0:r0 + rows, c0:c0 + cols] = values
        if c0 != r0:
            out[c0:c0 + cols, r0:r0 + rows] = values.T
        task.release()
    out.flush()
    return out


Array.matrix_dask = _array_matrix_dask
