#!/usr/bin/env python3
"""A coupling study with the mutual_coupling module: the coupling of each
element of the suite against the separation of two of them, and a circular
patch pair fed in linear and in circular polarization.

    PYTHONPATH=build/python python3 examples/coupling_study.py [study.png]

writes the two plots into one PNG (default coupling_study.png)."""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import mutual_coupling as mc  # noqa: E402

C_M = 0.2997925  # metres per wavelength at 1 GHz


def wavelength_m(frequency_ghz):
    return C_M / frequency_ghz


def main(png):
    # Separations from half a wavelength to three, in the H plane (the
    # elements side by side, the radial line across their resonant length).
    s = np.linspace(0.5, 3.0, 51)
    fig, (left, right) = plt.subplots(1, 2, figsize=(13, 5.5), constrained_layout=True)

    f = 0.2997925  # a wavelength of 1 m
    vee = mc.vee(length_m=0.5, diameter_m=0.01, frequency_ghz=f, self_points=250,
                 mutual_points=50, separations_m=s * wavelength_m(f), angle_deg=90)
    left.plot(s, vee.coupling_db, label="half-wave dipoles, L = 0.5 m")
    print("Vee dipoles: Z11 = %.2f %+.2fj ohm" % (vee.z11.real, vee.z11.imag))

    f = 4.8
    rect = mc.rect(length_m=0.0306, width_m=0.040, frequency_ghz=f, points=41,
                   separations_m=s * wavelength_m(f), angle_deg=90)
    left.plot(s, rect.coupling_db, label="rectangles 3.06 x 4.0 cm, 4.8 GHz")

    f = 2.45
    square = mc.square(length_m=0.040, frequency_ghz=f, points=21,
                       separations_m=s * wavelength_m(f), angle_deg=90)
    left.plot(s, square.coupling_db, label="squares 4.0 cm, 2.45 GHz")

    disc = mc.disc(radius_m=0.0242, frequency_ghz=f, points=31,
                   separations_m=s * wavelength_m(f), angle_deg=90)
    left.plot(s, disc.coupling_db, label="discs a = 2.42 cm, 2.45 GHz")
    for name, r in [("rectangle", rect), ("square", square), ("disc", disc)]:
        print("%s: G = %.4g S" % (name, r.g))

    left.set_title("Coupling in the H plane")
    left.set_xlabel("Centre separation (wavelengths)")
    left.set_ylabel("Coupling (dB)")
    left.grid(True, alpha=0.4)
    left.legend()

    # One patch pair, two polarizations, along the diagonal: the linear
    # feed against a right-hand circular one.
    d = np.linspace(0.4, 3.0, 53)
    for p, name, style in [(0, "linear", "-"), (-1, "right-hand circular", "--")]:
        r = mc.disc(radius_m=0.0242, frequency_ghz=f, points=31,
                    separations_m=d * wavelength_m(f), angle_deg=45, polarization=p)
        right.plot(d, r.coupling_db, style, label=name)
        shown = np.isfinite(r.coupling_db)
        print("discs at 45 degrees, %s: %d separations, strongest %.2f dB" %
              (name, shown.sum(), np.nanmax(r.coupling_db)))
    right.set_title("Discs a = 2.42 cm at 2.45 GHz, radial line at 45 degrees")
    right.set_xlabel("Centre separation (wavelengths)")
    right.set_ylabel("Coupling (dB)")
    right.grid(True, alpha=0.4)
    right.legend(title="polarization")

    fig.savefig(png, dpi=100)
    print("wrote", png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "coupling_study.png")
