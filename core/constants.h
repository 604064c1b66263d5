// The physical and conversion constants of the suite, each in the one
// single-precision value that every listing has been computed with.
#pragma once

namespace core {

// Speed of light: the free-space wavelength is C_M / f metres, or C_CM / f
// centimetres, with f in GHz.
inline constexpr float C_M = 0.2997925f;
inline constexpr float C_CM = 29.97925f;

inline constexpr float PI = 3.141593f;
inline constexpr float FOUR_PI = 12.56637f;
inline constexpr float SQRT2 = 1.414214f;

// Degrees to radians and back.
inline constexpr float DEG_TO_RAD = 0.01745329f;
inline constexpr float RAD_TO_DEG = 57.29578f;

// Permittivity of free space, nF/m; the permeability is MU0_PER_PI * pi
// nH/m (400 pi).
inline constexpr float EPS0 = 0.008854185f;
inline constexpr float MU0_PER_PI = 400.0f;

// Free-space wave impedance (ohm) of the rectangle's radiated power.
inline constexpr float ETA0 = 376.73f;

// Wavenumber per centimetre and per GHz, 2 pi / C_CM.
inline constexpr float K_CM_PER_GHZ = 0.2095845f;

}  // namespace core
