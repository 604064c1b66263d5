#!/usr/bin/env python3
"""Scan quantities of an array from its impedance matrix: what each element
sees as the beam is steered, for the two ways an array is driven.

The time dependence is e^{+jωt}.  A scan direction (θ, φ) gives element n
at (x_n, y_n) the progressive phase w_n = exp(-j k (u x_n + v y_n)),
u = sin θ cos φ, v = sin θ sin φ, which puts the main beam at (θ, φ).
Every port is referred to one generator impedance z0 (complex), with the
power waves of Kurokawa

    a_m = (V_m + z0 I_m) / (2 √Re z0),   b_m = (V_m - z0* I_m) / (2 √Re z0),

so that Γ_m = b_m / a_m = (Z_m - z0*) / (Z_m + z0), Z_m = V_m / I_m, and
|a_m|² - |b_m|² is the power delivered to port m.  With z0 the conjugate
of an element's own self impedance, an element alone is matched (Γ = 0).

- Imposed currents: I = w.  The active impedance is
  Z_m = Σ_n Z_mn I_n / I_m.
- Generators of internal impedance z0 with incident waves a = w: b = S a,
  S = (Z - z0* 1)(Z + z0 1)⁻¹ (the power-wave S of one reference on every
  port), Γ_m = b_m / a_m; the port currents are I = 2 √Re z0 (Z + z0 1)⁻¹ a.

For the whole array the mismatch efficiency is 1 - Σ|b_m|² / Σ|a_m|², the
fraction of the incident power that the array takes.

Run with /usr/bin/python3 (Debian's interpreter, which has numpy);
`/usr/bin/python3 validation/scan.py` runs its own small checks.
"""
import math

import numpy as np

DRIVES = ("currents", "generators")


def direction_cosines(theta_deg, phi_deg):
    t, p = math.radians(theta_deg), math.radians(phi_deg)
    return math.sin(t) * math.cos(p), math.sin(t) * math.sin(p)


def steering(positions, wavelength, theta_deg, phi_deg):
    """The progressive phases exp(-j k (u x_n + v y_n)) of the elements at
    positions [(x, y), ...] (the unit of the wavelength)."""
    u, v = direction_cosines(theta_deg, phi_deg)
    xy = np.asarray(positions, dtype=float)[:, :2]
    return np.exp(-2j * math.pi / wavelength * (u * xy[:, 0] + v * xy[:, 1]))


def power_wave_s(Z, z0):
    """The power-wave S of Z with every port referred to z0."""
    eye = np.eye(Z.shape[0])
    return (Z - np.conj(z0) * eye) @ np.linalg.inv(Z + z0 * eye)


def drive(Z, excitation, z0, how):
    """Port currents, active impedances and power waves (a, b) of the
    array Z under one excitation: the imposed currents, or the waves
    incident from the generators."""
    Z = np.asarray(Z, dtype=complex)
    w = np.asarray(excitation, dtype=complex)
    scale = 2 * math.sqrt(z0.real)
    if how == "currents":
        current = w
    elif how == "generators":
        current = scale * np.linalg.solve(Z + z0 * np.eye(Z.shape[0]), w)
    else:
        raise ValueError(f"drive {how!r}: one of {', '.join(DRIVES)}")
    voltage = Z @ current
    a = (voltage + z0 * current) / scale
    b = (voltage - np.conj(z0) * current) / scale
    return current, voltage / current, a, b


def quantities(Z, excitation, z0, how):
    """For each element: the active impedance and Γ; for the array, the
    mismatch efficiency."""
    _, z_active, a, b = drive(Z, excitation, z0, how)
    gamma = b / a
    efficiency = 1.0 - np.sum(np.abs(b) ** 2) / np.sum(np.abs(a) ** 2)
    return z_active, gamma, efficiency


def gamma_db(gamma):
    g = abs(gamma)
    return 20 * math.log10(g) if g > 0 else -math.inf


def vswr(gamma):
    g = abs(gamma)
    return (1 + g) / (1 - g) if g < 1 else math.inf


def _self_check():
    z0 = complex(73.0, -42.0)
    zself = np.conj(z0)
    pos = [(0.0, 0.5 * n) for n in range(5)]
    w = steering(pos, 1.0, 40.0, 90.0)
    # No mutual terms: both drives give every element Γ of its own self
    # impedance, whatever the direction.
    Zd = np.diag([zself, zself + 10, zself - 5j, zself, zself * 1.1])
    for how in DRIVES:
        _, g, _ = quantities(Zd, w, z0, how)
        want = (np.diag(Zd) - np.conj(z0)) / (np.diag(Zd) + z0)
        assert np.allclose(g, want, atol=1e-14), how
    # Two coupled elements fed in phase (the even mode of a symmetric pair):
    # both see z + m, with either drive, since that excitation is an
    # eigenvector of Z.
    z, m = 73.0 + 42.0j, -12.5 - 29.9j
    Z2 = np.array([[z, m], [m, z]])
    for how in DRIVES:
        za, g, _ = quantities(Z2, [1.0, 1.0], z0, how)
        assert np.allclose(za, z + m) and np.allclose(g, (z + m - np.conj(z0)) / (z + m + z0))
    # Off the eigenvectors the drives differ: element 1 alone driven by
    # its generator sees Z11 - Z12 Z21 / (Z22 + z0), element 2 being
    # loaded by the impedance of its idle generator.
    _, za, _, _ = drive(Z2, [1.0, 0.0], z0, "generators")
    assert abs(za[0] - (z - m * m / (z + z0))) < 1e-9
    # A lossless shunt at every port (a feed's gap capacitance), each port
    # referred to the conjugate of its own shunted isolated impedance: the
    # generators see the same |Γ| and efficiency, since the shunt and its
    # generator make the generator conj(Z_iso) again at the element; the
    # imposed currents do not.
    zl = Zd[0, 0] * np.eye(5) + (-12.5 - 29.9j) * (np.eye(5, k=1) + np.eye(5, k=-1))
    shunted = np.linalg.inv(np.linalg.inv(zl) + 0.004j * np.eye(5))
    z_shunted = 1 / (1 / Zd[0, 0] + 0.004j)
    base = quantities(zl, w, np.conj(Zd[0, 0]), "generators")
    moved = quantities(shunted, w, np.conj(z_shunted), "generators")
    assert np.allclose(abs(base[1]), abs(moved[1]), atol=1e-12) and abs(base[2] - moved[2]) < 1e-12
    before = quantities(zl, w, np.conj(Zd[0, 0]), "currents")[1]
    after = quantities(shunted, w, np.conj(z_shunted), "currents")[1]
    assert not np.allclose(abs(before), abs(after), atol=1e-3)
    # The generators' reflected waves are S a, S the power-wave S of z0.
    _, _, a, b = drive(zl, w, z0, "generators")
    assert np.allclose(a, w) and np.allclose(b, power_wave_s(zl, z0) @ w, atol=1e-12)
    # A passive array (Re Z positive definite) takes power: Σ|b|² ≤ Σ|a|²;
    # and the steering phase puts the beam where asked (u, v).
    rng = np.random.default_rng(1)
    for _ in range(20):
        A = rng.normal(size=(6, 6)) + 1j * rng.normal(size=(6, 6))
        Zp = A @ A.conj().T + 1j * (rng.normal(size=(6, 6)) + rng.normal(size=(6, 6)).T)
        e = rng.normal(size=6) + 1j * rng.normal(size=6)
        for how in DRIVES:
            assert quantities(Zp, e, z0, how)[2] >= -1e-12
    u, v = direction_cosines(30.0, 60.0)
    assert abs(u - 0.25) < 1e-15 and abs(v - math.sqrt(3) / 4) < 1e-15
    ph = steering([(0.0, 0.0), (0.25, 0.0)], 1.0, 90.0, 0.0)
    assert abs(ph[1] - (-1j)) < 1e-15   # a quarter wave along the beam: -90°
    assert abs(vswr(0.5) - 3.0) < 1e-15 and abs(gamma_db(0.1) + 20.0) < 1e-12


if __name__ == "__main__":
    _self_check()
    print("scan: self check passed")
