#!/usr/bin/env python3
"""The infinite array: the scan impedance of one element among infinitely
many, from the Floquet (Poisson) sum of the element's own spectrum, with no
pair term.

    /usr/bin/python3 validation/floquet.py [--out DIR] [--check] [--quick]
                                           [--against DIR] [--finite]

Method
------
All at λ = 1 m, k = 2π, time dependence e^{+jωt}, the suite's constants
(η = 0.2997925 · 400π Ω, ω ε0 = 2π · 0.2997925 · 0.008854185 S/m).

Every reaction of two coplanar sources in the plane z = 0 has a plane-wave
form (Weyl's expansion of e^{-jkR}/(4πR)): for two translated copies of
one source, offset by r in the plane,

    W(r) = C ∫∫ P(k_t) e^{-j k_t·r} / k_z  dk_x dk_y,
    k_z = √(k² - |k_t|²)  (-j √(|k_t|² - k²) beyond k),

P the source's spectrum seen by the field (its transform, less the part
along k).  For an infinite array excited with the phases
exp(-j k_t0·r_n), the active impedance of any element, Σ_n W(r_n)
exp(-j k_t0·r_n), is by Poisson's formula a sum over the Floquet modes:
the lattice sum turns the integral into samples at k_t0 + the reciprocal
lattice.  Where |k_t| < k (propagating modes) P / k_z is real, so the
scan resistance (or conductance) is a finite sum of samples of the
element's far-field pattern; the evanescent modes give only reactance.

Dipoles: a line of half-wave dipoles along x (wire), side by side along y
at spacing d.  The sinusoidal current of the suite's model, normalised to
its feed, has the transform Ĩ(k_x) = (2/k) cos(π k_x / 2k) / (1 - (k_x/k)²),
and P = (k² - k_x²) |Ĩ|².  A line is periodic in one direction only: the
Poisson sum over y makes k_y discrete, k_y = k sin θ + 2πq/d (H plane,
φ = 90°), and leaves a continuous integral over k_x for each mode, the
cone of directions with that k_y (the continuous part a line has):

    Z(θ) = (η / (4π k d)) Σ_q ∫ A(k_x) e^{-j k_z h} / k_z dk_x,
    A = (k² - k_x²) |Ĩ|²,  k_z = √(k² - k_x² - k_y²).

With h = 0 the propagating modes (|k_y| < k) give the resistance from the
far-field pattern alone, on each cone k_x = κ cos β, dk_x / k_z = dβ.  The
suite's array takes the self term at the wire radius a (the induced-EMF
self impedance along a line a from the axis) and the mutual terms between
thin wires, so the line's resistance is that far-field sum less
R_iso(0) - R_iso(a), the isolated dipole's pattern integral with weights
1 and cos(k a cos θ) (0.015 Ω).  The reactance needs every evanescent
mode, whose sum converges only when the reaction is taken a distance h
off the wire: F_h = Σ_n Z(√((nd)² + h²)) e^{-jnψ} converges like
e^{-2π|q|h/d}.  The suite's reactance is then
X_iso(a) + lim_{h→0} Im(F_h - Z_iso(h)), the limit by Richardson's rule
from h = a and a/2 (the difference is even in h, an error of order h⁴),
and Z_iso(h), the isolated dipole's reaction at offset h, from the same
spectrum integrated over k_y.

Patches: square patches of side 0.35 λ in a square cell of 0.5 λ, the
suite's patch: the magnetic current of the TM10 cavity mode on its
perimeter (uniform along y on the radiating edges x = ±a/2, sin(πx/a)
along x on the others, in opposite senses), doubled by the ground plane's
image and radiating in free space, Y21 = 2jωε0 ∮∮ V2·Gd·V1.  Its transform
is F = (2 sin(k_y a/2) T(k_x), 2a cos(k_x a/2) sinc(k_y a/2)),
T = 2 k_x cos(k_x a/2) / ((π/a)² - k_x²), P = |F|² - (k_t·F)²/k², and

    G(θ, φ) = (ωε0 / A) Σ_{p,q: |k_t| < k} P(k_t) / k_z,
    k_t = k (sin θ cos φ, sin θ sin φ) + 2π (p/dx, q/dy),

A = dx·dy the cell.  In a cell of 0.5 λ only the mode (0, 0) propagates
for every θ below 90°.  The susceptance is not given: the model takes a
patch's own susceptance as tuned out (Y11 = G), and the evanescent modes
of a line current of no width sum to an infinite self susceptance.  G of
the isolated patch is the same pattern over the half space,
(ωε0 k / 4π²) ∫ P dΩ.

Checks (--check; status 1 when one fails):
  - the line against the direct sum Σ_n Z21(nd) e^{-jnψ} of the closed-form
    induced-EMF mutual impedances of closed_form.py, over 10⁵ neighbours
    on each side and the rest by the far form jη e^{-jkr}/(πkr) summed in
    closed form: R and X, the table and a recomputation with every
    reaction at offset a;
  - the line's resistance for large spacings: as d grows the Floquet sum
    is a Riemann sum of the pattern integral, so it tends to the isolated
    dipole's R_iso(0) (factor 1: each element radiates as if alone),
    within Δ·V, Δ = 2π/d the step in k_y and V the total variation of the
    cone integral;
  - the patch grid: the Fourier coefficients of G(k_t0) over the
    Brillouin zone are the mutual conductances of the lattice (the one at
    0 the isolated G); they are set against the real part of the reaction
    integral itself, done in real space on the perimeters with the exact
    dyadic Green's function;
  - the tables in --against (default validation/results, the committed
    ones) are what this run gives.
--quick leaves out the recomputation of the reactance (Richardson's rule,
about a minute) and checks the committed reactance against the direct sum
only.  --finite prints instead the centre element of finite lines and
grids against the infinite one, from the pair terms (the closed form for
the dipoles, the reaction integral for the patches): what to expect of
the suite's centre element; it writes no table.

Output (in --out, default validation/results): floquet_dipole_line.csv
(theta_deg, the scan resistance and reactance in Ω, Γ and abs Γ referred
to the conjugate of the isolated dipole's impedance; in an infinite
array both drives give this same Γ), floquet_square_patches.csv (plane,
theta_deg, phi_deg, the scan conductance in S, its ratio to the isolated
G, and G).

Takes about a minute (--check --quick 3 s, --finite 20 s).  Needs numpy
and scipy.
"""
import argparse
import csv
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import closed_form  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LAM = 1.0
K = 2 * math.pi / LAM
ETA = 0.2997925 * 400 * math.pi
OMEGA_EPS0 = 2 * math.pi * 0.2997925 * 0.008854185
RADIUS = 0.005           # the dipoles' wire radius, λ
LINE_SPACING = 0.5       # λ
LINE_THETAS = [5.0 * i for i in range(16)]
PATCH = 0.35             # side of the square patch, λ
CELL = (0.5, 0.5)        # λ
PATCH_PLANES = {"E": 0.0, "D": 45.0, "H": 90.0}
PATCH_THETAS = [5.0 * i for i in range(9)]
CUT = 36.0               # evanescent terms are dropped below e^-CUT
LARGE_SPACINGS = (4.0, 8.0, 16.0, 32.0)

_GAUSS = {}


def panels(lo, hi, width, n=8):
    """Gauss-Legendre nodes and weights, n on each of the panels of at most
    `width` that cover [lo, hi]."""
    if n not in _GAUSS:
        _GAUSS[n] = np.polynomial.legendre.leggauss(n)
    x, w = _GAUSS[n]
    m = max(1, int(math.ceil((hi - lo) / width - 1e-9)))
    e = np.linspace(lo, hi, m + 1)
    a, b = e[:-1, None], e[1:, None]
    return ((b - a) / 2 * x + (b + a) / 2).ravel(), ((b - a) / 2 * w).ravel()


# ----------------------------------------------------------------- dipoles

def dipole_spectrum(kx):
    """A = (k² - k_x²) |Ĩ(k_x)|² of the half-wave sinusoid, feed current 1:
    4 cos²(πx/2) / (1 - x²), x = k_x / k, in a form without 0/0 at x = ±1."""
    x = np.asarray(kx) / K
    return math.pi ** 2 * np.sinc((1 - x) / 2) * np.sinc((1 + x) / 2)


def cone(ky):
    """The propagating part of ∫ A / k_z dk_x for one k_y (|k_y| < k): the
    pattern integrated round the cone k_x = κ cos β."""
    kappa = math.sqrt(K * K - ky * ky)
    b, w = panels(0.0, math.pi / 2, math.pi / 16, 16)
    return 2 * float(np.sum(w * dipole_spectrum(kappa * np.cos(b))))


def kx_integral(ky, h):
    """∫ A(k_x) e^{-j k_z h} / k_z dk_x over the whole k_x axis, h > 0."""
    k2 = K * K - ky * ky
    xmax = CUT / h
    total = 0j
    if k2 > 0:
        kappa = math.sqrt(k2)
        b, w = panels(0.0, math.pi / 2, math.pi / 16, 16)
        total += np.sum(w * dipole_spectrum(kappa * np.cos(b))
                        * np.exp(-1j * kappa * np.sin(b) * h))
        # Beyond the cone k_z = -j κ sinh t for k_x = κ cosh t, and dk_x / k_z = j dt.
        tmax = max(2.0, math.acosh(2 * K / kappa))
        t, w = panels(0.0, tmax, 0.25, 16)
        total += 1j * np.sum(w * dipole_spectrum(kappa * np.cosh(t))
                             * np.exp(-kappa * h * np.sinh(t)))
        lo = kappa * math.cosh(tmax)
        kx, w = panels(lo, max(lo, xmax), K, 8)
        kz = np.sqrt(kx * kx - k2)
    else:
        mu = math.sqrt(-k2)
        tmax = math.asinh(2 * K / mu)
        t, w = panels(0.0, tmax, tmax / 8, 16)
        total += 1j * np.sum(w * dipole_spectrum(mu * np.sinh(t)) * np.exp(-mu * h * np.cosh(t)))
        lo = mu * math.sinh(tmax)
        kx, w = panels(lo, max(lo, xmax), K, 8)
        kz = np.sqrt(kx * kx + mu * mu)
    total += 1j * np.sum(w * dipole_spectrum(kx) * np.exp(-kz * h) / kz)
    return 2 * total


def line_modes(theta_deg, d):
    return K * math.sin(math.radians(theta_deg)), 2 * math.pi / d


def line_resistance_far(theta_deg, d):
    """Σ_n R(nd) cos(nψ) with R(0) the radiation resistance: the
    propagating Floquet modes of the line, from the far-field pattern."""
    ky0, step = line_modes(theta_deg, d)
    qs = range(int(math.floor((-K - ky0) / step)), int(math.ceil((K - ky0) / step)) + 1)
    return ETA / (4 * math.pi * K * d) * sum(cone(ky0 + q * step) for q in qs
                                             if abs(ky0 + q * step) < K)


def line_impedance_offset(theta_deg, d, h):
    """F_h = Σ_n Z(√((nd)² + h²)) e^{-jnψ}: every Floquet mode of the line,
    each reaction taken a distance h off the wire."""
    ky0, step = line_modes(theta_deg, d)
    total = 0j
    qmax = int((CUT / h + K) / step) + 1
    for q in range(-qmax, qmax + 1):
        ky = ky0 + q * step
        if ky * ky > K * K and math.sqrt(ky * ky - K * K) * h > CUT:
            continue
        total += kx_integral(ky, h)
    return ETA / (4 * math.pi * K * d) * total


def dipole_resistance(h):
    """R_iso(h), the isolated dipole's reaction at offset h, from its
    pattern: (η / 8π²) ∫∫ A(k sin θ cos α) cos(k h cos θ) sin θ dθ dα
    over the half space."""
    th, wt = panels(0.0, math.pi / 2, math.pi / 16, 16)
    al, wa = panels(0.0, math.pi / 2, math.pi / 16, 16)
    inner = 4 * np.sum(wa[None, :] * dipole_spectrum(K * np.sin(th)[:, None] * np.cos(al)[None, :]),
                       axis=1)
    return ETA / (8 * math.pi ** 2) * float(np.sum(wt * np.sin(th) * np.cos(K * h * np.cos(th))
                                                 * inner))


def dipole_impedance(h):
    """Z_iso(h) = (η / 8π²k) ∫ dk_y ∫ A e^{-j k_z h} / k_z dk_x, over the
    whole plane: k_y = k (1 ∓ s⁴) near k_y = k, where the k_x integral has
    a logarithmic singularity, then panels growing with k_y."""
    total = 0j
    s, w = panels(0.0, 1.0, 1 / 8, 16)
    for si, wi in zip(s, w):
        total += wi * 4 * K * si ** 3 * (kx_integral(K * (1 - si ** 4), h)
                                         + kx_integral(K * (1 + si ** 4), h))
    lo, hi = 2 * K, CUT / h
    edges = [lo]
    while edges[-1] < hi:
        edges.append(min(hi, edges[-1] + min(0.25 * edges[-1], 0.5 / h)))
    for a, b in zip(edges[:-1], edges[1:]):
        ky, w = panels(a, b, b - a, 8)
        total += sum(wi * kx_integral(kyi, h) for kyi, wi in zip(ky, w))
    return ETA / (8 * math.pi ** 2 * K) * 2 * total


class Line:
    """The infinite line of half-wave dipoles at LINE_SPACING, in the
    suite's convention: self term at the wire radius, mutual terms
    between thin wires."""

    def __init__(self, reactance=True):
        self.r_far0 = dipole_resistance(0.0)
        self.r_a = dipole_resistance(RADIUS)
        self.reactance = reactance
        if reactance:
            self.z_iso = {h: dipole_impedance(h) for h in (RADIUS, RADIUS / 2)}
            self.z_self = self.z_iso[RADIUS]

    def resistance(self, theta_deg, d=LINE_SPACING):
        return line_resistance_far(theta_deg, d) - self.r_far0 + self.r_a

    def impedance(self, theta_deg, d=LINE_SPACING):
        """Z(θ), the resistance from the pattern and the reactance from every
        mode (Richardson's rule in h); and the resistance that second route
        gives, which must be the same."""
        m = {h: line_impedance_offset(theta_deg, d, h) - self.z_iso[h] for h in self.z_iso}
        mutual = (4 * m[RADIUS / 2] - m[RADIUS]) / 3
        return complex(self.resistance(theta_deg, d), (self.z_self + mutual).imag), \
            (self.z_self + mutual).real


def line_rows(line):
    z_self = line.z_self
    rows = []
    for t in LINE_THETAS:
        z, r_richardson = line.impedance(t)
        if abs(r_richardson - z.real) > 1e-5:
            raise RuntimeError(f"θ = {t}: the resistance from the pattern {z.real:.8f} and from "
                               f"every mode {r_richardson:.8f} ohm disagree")
        g = (z - z_self) / (z + np.conj(z_self))
        rows.append({"theta_deg": f"{t:g}", "r_ohm": f"{z.real:.6f}", "x_ohm": f"{z.imag:.6f}",
                     "re_gamma": f"{g.real:.7f}", "im_gamma": f"{g.imag:.7f}",
                     "abs_gamma": f"{abs(g):.7f}"})
    return rows


# ----------------------------------------------------------------- patches

def patch_transform(kx, ky, a=PATCH):
    """F(k_t) = ∮ V e^{j k_t·r} dl of the square's perimeter current (real)."""
    kx, ky = np.asarray(kx, dtype=float), np.asarray(ky, dtype=float)
    p = math.pi / a
    # T = 2 k_x cos(k_x a/2) / (p² - k_x²), without 0/0 at k_x = ±p.
    t = a / 2 * (np.sinc((p - kx) * a / (2 * math.pi)) - np.sinc((p + kx) * a / (2 * math.pi)))
    fx = 2 * np.sin(ky * a / 2) * t
    fy = 2 * a * np.cos(kx * a / 2) * np.sinc(ky * a / (2 * math.pi))
    return fx, fy


def patch_spectrum(kx, ky):
    """P = |F|² - (k_t·F)² / k²: the part of F the field sees."""
    fx, fy = patch_transform(kx, ky)
    return fx * fx + fy * fy - (kx * fx + ky * fy) ** 2 / (K * K)


def patch_pattern_transform(x, y):
    """(ωε0 / 4π²) ∫∫ P(k_t) cos(k_t·r) / k_z dk_t over |k_t| < k, as
    (ωε0 k / 4π²) ∫∫ P cos(k_t·r) sin θ dθ dα over the half space: the
    isolated G at r = 0."""
    th, wt = panels(0.0, math.pi / 2, math.pi / 32, 16)
    al, wa = panels(0.0, 2 * math.pi, math.pi / 16, 16)
    kx = K * np.sin(th)[:, None] * np.cos(al)[None, :]
    ky = K * np.sin(th)[:, None] * np.sin(al)[None, :]
    f = patch_spectrum(kx, ky) * np.cos(kx * x + ky * y)
    return OMEGA_EPS0 * K / (4 * math.pi ** 2) * float(
        np.sum(wt[:, None] * wa[None, :] * np.sin(th)[:, None] * f))


def grid_conductance(theta_deg, phi_deg, cell=CELL):
    """G(θ, φ) = (ωε0 / A) Σ over the propagating Floquet modes of P / k_z.
    theta_deg and phi_deg may be arrays of one shape."""
    t, ph = np.radians(theta_deg), np.radians(phi_deg)
    kx0, ky0 = K * np.sin(t) * np.cos(ph), K * np.sin(t) * np.sin(ph)
    dx, dy = cell
    total = np.zeros(np.shape(kx0))
    for p in range(-int(2 * dx / LAM) - 1, int(2 * dx / LAM) + 2):
        for q in range(-int(2 * dy / LAM) - 1, int(2 * dy / LAM) + 2):
            kx, ky = kx0 + 2 * math.pi * p / dx, ky0 + 2 * math.pi * q / dy
            kz2 = K * K - kx * kx - ky * ky
            on = kz2 > 0
            total += np.where(on, patch_spectrum(kx, ky) / np.sqrt(np.where(on, kz2, 1.0)), 0.0)
    return OMEGA_EPS0 / (dx * dy) * total


def _im_dyadic(rx, ry):
    """Im Gd(R) for R = (rx, ry, 0), as its in-plane 2 × 2 block
    [[xx, xy], [xy, yy]]: (k/4π)(f1 I + f2 û ûᵀ), smooth at R = 0."""
    r = np.hypot(rx, ry)
    x = K * r
    small = x < 1e-2
    xs = np.where(small, 1.0, x)
    s, c = np.sin(xs), np.cos(xs)
    f1 = np.where(small, -2 / 3 + 2 * x * x / 15, -s / xs + s / xs ** 3 - c / xs ** 2)
    f2 = np.where(small, -x * x / 15, -3 * s / xs ** 3 + s / xs + 3 * c / xs ** 2)
    rs = np.where(small, 1.0, r)
    ux, uy = np.where(small, 0.0, rx / rs), np.where(small, 0.0, ry / rs)
    g = K / (4 * math.pi)
    return g * (f1 + f2 * ux * ux), g * f2 * ux * uy, g * (f1 + f2 * uy * uy)


def _perimeter(n, a=PATCH):
    """Nodes (x, y), weights and current (Vx, Vy) on the four edges."""
    t, w = panels(-a / 2, a / 2, a, n)
    h = np.full(n, a / 2)
    xs = np.concatenate([h, t, -h, t])
    ys = np.concatenate([t, h, t, -h])
    vx = np.concatenate([0 * t, -np.sin(math.pi * t / a), 0 * t, np.sin(math.pi * t / a)])
    vy = np.concatenate([1 + 0 * t, 0 * t, 1 + 0 * t, 0 * t])
    return xs, ys, np.concatenate([w] * 4), vx, vy


def patch_mutual_conductance(x, y, n=24):
    """Re Y(r) = -2ωε0 ∮∮ V2·Im Gd·V1, the reaction integral in real space,
    patch 2 at (x, y) from patch 1 at the origin (Gauss, n points an edge)."""
    xs, ys, w, vx, vy = _perimeter(n)
    rx = (xs[:, None] + x) - xs[None, :]
    ry = (ys[:, None] + y) - ys[None, :]
    gxx, gxy, gyy = _im_dyadic(rx, ry)
    v2x, v2y, v1x, v1y = vx[:, None], vy[:, None], vx[None, :], vy[None, :]
    f = v2x * (gxx * v1x + gxy * v1y) + v2y * (gxy * v1x + gyy * v1y)
    return -2 * OMEGA_EPS0 * float(np.sum(w[:, None] * w[None, :] * f))


def patch_rows():
    g = patch_pattern_transform(0.0, 0.0)
    rows = []
    for plane, phi in PATCH_PLANES.items():
        for t in PATCH_THETAS:
            gs = float(grid_conductance(t, phi))
            rows.append({"plane": plane, "theta_deg": f"{t:g}", "phi_deg": f"{phi:g}",
                         "g_s": f"{gs:.8e}", "g_over_g_iso": f"{gs / g:.7f}",
                         "g_iso_s": f"{g:.8e}"})
    return rows


# ------------------------------------------------------------------ checks

def direct_line(theta_deg, h=0.0, d=LINE_SPACING, n=10 ** 5):
    """Σ_n Z21(√((nd)² + h²)) e^{-jnψ} over n ≠ 0 from the closed form:
    |n| ≤ n directly, beyond by the far form jη e^{-jkr}/(πkr)."""
    psi = K * d * math.sin(math.radians(theta_deg))
    m = np.arange(1, n + 1)
    near = 2 * np.sum(closed_form.z21_closed(np.hypot(m * d, h)) * np.cos(m * psi))

    def tail(alpha):   # Σ_{m > n} e^{-jmα} / m
        return -np.log(1 - np.exp(-1j * alpha)) - np.sum(np.exp(-1j * m * alpha) / m)
    far = 1j * ETA / (math.pi * K * d) * (tail(K * d - psi) + tail(K * d + psi))
    return complex(near + far)


def check_line(rows, line, quick):
    ok = True
    z_self = complex(closed_form.z21_closed(RADIUS))
    r0 = closed_form.z11_closed_re()
    print(f"Isolated dipole: R(0) {line.r_far0:.6f} ohm from the pattern, {r0:.6f} closed form; "
          f"R(a) {line.r_a:.6f} and {z_self.real:.6f}")
    ok &= abs(line.r_far0 - r0) < 1e-6 and abs(line.r_a - z_self.real) < 1e-6
    if line.reactance:
        for h, z in line.z_iso.items():
            zc = complex(closed_form.z21_closed(h))
            print(f"  Z_iso(h = {h:g}) from the spectrum {z.real:.6f} {z.imag:+.6f}j, closed form "
                  f"{zc.real:.6f} {zc.imag:+.6f}j ohm")
            ok &= abs(z - zc) < 1e-6
    print(f"Line at {LINE_SPACING} λ against the direct sum of closed-form Z21 (ohm):")
    print(f"{'theta':>5} {'R table':>12} {'R direct':>12} {'X table':>12} {'X direct':>12}  "
          f"{'|dZ|':>8}")
    worst = 0.0
    for r in rows:
        t = float(r["theta_deg"])
        zt = complex(float(r["r_ohm"]), float(r["x_ohm"]))
        zd = z_self + direct_line(t)
        worst = max(worst, abs(zt - zd))
        print(f"{t:5.0f} {zt.real:12.6f} {zd.real:12.6f} {zt.imag:12.6f} {zd.imag:12.6f}  "
              f"{abs(zt - zd):8.1e}")
        g = (zd - z_self) / (zd + np.conj(z_self))
        ok &= abs(complex(float(r["re_gamma"]), float(r["im_gamma"])) - g) < 1e-6
    print(f"  largest |dZ| {worst:.1e} ohm (allowed 1e-5: the table's six decimals and the "
          f"extrapolation in h)")
    ok &= worst < 1e-5
    for t in ((0.0, 60.0) if quick else (0.0, 30.0, 60.0, 75.0)):
        f = line_impedance_offset(t, LINE_SPACING, RADIUS)
        zd = complex(closed_form.z21_closed(RADIUS)) + direct_line(t, RADIUS)
        print(f"  every reaction at offset a, θ = {t:g}: Floquet {f.real:.8f} {f.imag:+.8f}j, "
              f"direct {zd.real:.8f} {zd.imag:+.8f}j, |d| {abs(f - zd):.1e}")
        ok &= abs(f - zd) < 1e-6
    print("Large spacings: the line's far-field sum against R_iso(0) = "
          f"{line.r_far0:.4f} ohm, bound (η / 8π²k) Δ V:")
    kys = np.linspace(-K, K, 4001)[1:-1]
    g = np.array([cone(v) for v in kys])
    variation = float(np.sum(np.abs(np.diff(g)))) + g[0] + g[-1]
    for d in LARGE_SPACINGS:
        bound = ETA / (8 * math.pi ** 2 * K) * (2 * math.pi / d) * variation
        # Off the angles where a cone grazes the line (k_y = ±k), at which
        # the resistance of a line steps by η / (k d).
        devs = [line_resistance_far(t, d) - line.r_far0 for t in (7.0, 23.0, 41.0, 67.0)]
        print(f"  d = {d:4g} λ: R - R_iso from {min(devs):+.4f} to {max(devs):+.4f} ohm, "
              f"bound {bound:.4f}")
        ok &= max(abs(v) for v in devs) <= bound
    return ok


def check_patches(rows):
    ok = True
    g = patch_pattern_transform(0.0, 0.0)
    print(f"Square patch of {PATCH} λ, cell {CELL[0]} × {CELL[1]} λ: Fourier coefficients of the "
          "Floquet sum over the Brillouin zone against the reaction integral in real space")
    # Over the zone only the mode (0, 0) propagates (a cell of 0.5 λ), so
    # the zone's visible disc is all: k_t0 = k sin θ (cos α, sin α), and
    # dk_t0 = k² sin θ cos θ dθ dα cancels the mode's 1/k_z.
    th, wt = panels(0.0, math.pi / 2, math.pi / 32, 16)
    al, wa = panels(0.0, 2 * math.pi, math.pi / 16, 16)
    T, A = np.meshgrid(np.degrees(th), np.degrees(al), indexing="ij")
    gs = grid_conductance(T, A)
    weight = (wt * np.sin(th) * np.cos(th))[:, None] * wa[None, :] * K * K
    kx = K * np.sin(th)[:, None] * np.cos(al)[None, :]
    ky = K * np.sin(th)[:, None] * np.sin(al)[None, :]
    area = CELL[0] * CELL[1] / (4 * math.pi ** 2)
    print(f"{'offset (cells)':>14} {'Floquet (mS)':>13} {'reaction (mS)':>14} {'diff / G':>9}")
    worst = 0.0
    for i, j in ((0, 0), (1, 0), (0, 1), (1, 1), (2, 0), (0, 2), (2, 1), (1, 2), (3, 0), (0, 3),
                 (3, 3), (5, 2)):
        x, y = i * CELL[0], j * CELL[1]
        coeff = area * float(np.sum(weight * gs * np.cos(kx * x + ky * y)))
        real = patch_mutual_conductance(x, y)
        worst = max(worst, abs(coeff - real) / g)
        print(f"{f'({i}, {j})':>14} {1e3 * coeff:13.6f} {1e3 * real:14.6f} "
              f"{(coeff - real) / g:9.1e}")
    print(f"  largest difference {worst:.1e} of G (allowed 1e-6)")
    ok &= worst < 1e-6
    for r in rows:
        want = float(grid_conductance(float(r["theta_deg"]), float(r["phi_deg"])))
        ok &= abs(float(r["g_s"]) - want) <= 1e-7 * want
    return ok


def finite():
    """The centre element of finite lines and grids against the infinite
    array: what to expect of the suite's centre element (pair terms here,
    closed form for the dipoles, the reaction integral for the patches)."""
    import scan
    z_self = complex(closed_form.z21_closed(RADIUS))
    print("Centre of a line of N half-wave dipoles 0.5 λ apart (induced EMF, closed form), "
          "|Γ_N - Γ_inf| for imposed currents / generators:")
    for t in (0.0, 30.0, 60.0):
        zi = z_self + direct_line(t)
        gi = (zi - z_self) / (zi + np.conj(z_self))
        cells = []
        for n in (11, 21, 101, 1001):
            y = LINE_SPACING * np.arange(n)
            # The self term is the reaction at the wire radius a.
            Z = closed_form.z21_closed(np.maximum(np.abs(y[:, None] - y[None, :]), RADIUS))
            w = scan.steering(np.column_stack([0 * y, y]), LAM, t, 90.0)
            d = [abs(scan.quantities(Z, w, np.conj(z_self), how)[1][n // 2] - gi)
                 for how in scan.DRIVES]
            cells.append(f"N {n}: {d[0]:.4f} / {d[1]:.4f}")
        print(f"  θ = {t:2g}°, infinite |Γ| {abs(gi):.4f}: " + ", ".join(cells))
    print("Centre of an N x N grid of square patches (imposed voltages), G / G_iso, uniform "
          "and with a cosine taper cos(π i / (N + 1)) along each axis:")
    g = patch_pattern_transform(0.0, 0.0)
    cases = (("E", 0.0), ("E", 30.0), ("H", 30.0), ("D", 40.0))
    print("  infinite: " + "; ".join(
        f"{p} {t:g}° {float(grid_conductance(t, PATCH_PLANES[p])) / g:.4f}" for p, t in cases))
    table = {}
    for n in (11, 21, 41, 81, 101):
        half = n // 2
        for i in range(half + 1):
            for j in range(half + 1):
                if (i, j) not in table:
                    table[(i, j)] = patch_mutual_conductance(i * CELL[0], j * CELL[1], 12)
        idx = np.arange(-half, half + 1)
        mutual = np.array([[table[(abs(i), abs(j))] for j in idx] for i in idx])
        for name, w in (("uniform", np.ones(n)), ("cosine", np.cos(math.pi * idx / (n + 1)))):
            cells = []
            for plane, t in cases:
                phi, s = math.radians(PATCH_PLANES[plane]), math.sin(math.radians(t))
                phase = np.cos(K * s * (math.cos(phi) * idx[:, None] * CELL[0]
                                        + math.sin(phi) * idx[None, :] * CELL[1]))
                cells.append(f"{plane} {t:g}° {np.sum(mutual * np.outer(w, w) * phase) / g:.4f}")
            print(f"  {n} x {n} {name}: " + "; ".join(cells))


def write_csv(path, rows):
    with open(path, "w", newline="") as fh:
        w = csv.DictWriter(fh, fieldnames=list(rows[0].keys()), lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


def read_csv(path):
    with open(path, newline="") as fh:
        return list(csv.DictReader(fh))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--quick", action="store_true",
                    help="check the committed reactance without recomputing it")
    ap.add_argument("--against", default=os.path.join(HERE, "results"))
    ap.add_argument("--finite", action="store_true",
                    help="only print the centre of finite arrays against the infinite one")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    line_path = "floquet_dipole_line.csv"
    patch_path = "floquet_square_patches.csv"
    if args.finite:
        finite()
        return 0
    line = Line(reactance=not args.quick)
    if args.quick:
        committed = read_csv(os.path.join(args.against, line_path))
        rows = []
        for r in committed:
            rows.append(dict(r, r_ohm=f"{line.resistance(float(r['theta_deg'])):.6f}"))
    else:
        rows = line_rows(line)
        write_csv(os.path.join(args.out, line_path), rows)
    prows = patch_rows()
    write_csv(os.path.join(args.out, patch_path), prows)
    print(f"wrote {args.out}/{patch_path}" + ("" if args.quick else f", {args.out}/{line_path}"))
    status = 0
    if args.check:
        ok = check_line(rows, line, args.quick)
        ok &= check_patches(prows)
        for name, new in ((line_path, rows), (patch_path, prows)):
            old = read_csv(os.path.join(args.against, name))
            same = len(old) == len(new) and all(
                abs(float(a[k]) - float(b[k])) <= 1e-6 * max(1.0, abs(float(b[k])))
                for a, b in zip(new, old) for k in a if k != "plane")
            print(f"  {args.against}/{name}: " + ("what this run gives" if same
                                                  else "FAILED: not what this run gives"))
            ok &= same
        print("check " + ("passed" if ok else "FAILED"))
        status = 0 if ok else 1
    return status


if __name__ == "__main__":
    sys.exit(main())
