#!/usr/bin/env python3
"""Two-port reductions shared by the validation scripts.

The coupling the programs list is the power delivered to port 2's load per
unit power available from port 1's generator, with each port terminated in
the conjugate of its own self impedance (dipoles) or self admittance
(patches).  The same figure is formed here from a reference solver's
two-port, so that both sides compare like with like.

Run with /usr/bin/python3 (Debian's interpreter, which has numpy).
"""
import numpy as np


def coupling_db_from_z(Z):
    """Coupling (dB) of a 2x2 impedance matrix, conjugate-terminated ports.

    10 log10(4 R11 R22 |Z21|^2 / |(Z11 + Z11*)(Z22 + Z22*) - Z12 Z21|^2).
    """
    Z = np.asarray(Z, dtype=complex)
    z11, z21, z12, z22 = Z[0, 0], Z[1, 0], Z[0, 1], Z[1, 1]
    num = 4.0 * z11.real * z22.real * abs(z21) ** 2
    den = abs((z11 + np.conj(z11)) * (z22 + np.conj(z22)) - z12 * z21) ** 2
    return 10.0 * np.log10(num / den)


def coupling_db_from_y(Y):
    """Coupling (dB) of a 2x2 admittance matrix, conjugate-terminated ports.

    The dual of coupling_db_from_z: G = Re Y in place of R = Re Z.
    """
    return coupling_db_from_z(Y)


def y_from_s(S, z0=50.0):
    """Admittance matrix of an N-port from its S matrix (reference z0, real)."""
    S = np.asarray(S, dtype=complex)
    eye = np.eye(S.shape[0])
    return (1.0 / z0) * (eye - S) @ np.linalg.inv(eye + S)


def y_from_currents(i11, i21, i12, i22, v=1.0):
    """Short-circuit admittances from two drives of a two-port.

    Drive 1: voltage v on port 1, port 2 shorted, currents i11 (port 1) and
    i21 (port 2).  Drive 2: the same with the ports exchanged.  Returns the
    matrix [[Y11, Y12], [Y21, Y22]].
    """
    return np.array([[i11, i12], [i21, i22]], dtype=complex) / v


def _self_check():
    # A lossless reciprocal two-port with Z12 = Z21 and equal resistances:
    # the closed form 4R^2|z|^2/|4R^2 - z^2|^2 (R = Re Z11) must result.
    Z = np.array([[73.0 + 40j, -12.5 - 30j], [-12.5 - 30j, 73.0 + 40j]])
    R = 73.0
    z = -12.5 - 30j
    want = 10 * np.log10(4 * R * R * abs(z) ** 2 / abs(4 * R * R - z * z) ** 2)
    assert abs(coupling_db_from_z(Z) - want) < 1e-12
    # S = 0 (matched) gives Y = I / z0.
    assert np.allclose(y_from_s(np.zeros((2, 2))), np.eye(2) / 50.0)
    # Y from S against Y = inv(Z) with Z from S: Z = z0 (I + S)(I - S)^-1.
    S = np.array([[0.3 + 0.2j, 0.05 - 0.1j], [0.05 - 0.1j, 0.3 + 0.2j]])
    Zs = 50.0 * (np.eye(2) + S) @ np.linalg.inv(np.eye(2) - S)
    assert np.allclose(y_from_s(S), np.linalg.inv(Zs))


if __name__ == "__main__":
    _self_check()
    print("twoport: self check passed")
