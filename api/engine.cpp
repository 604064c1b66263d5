/*
 * Holds the answer checks and turns one element and a list of centre distances into rows of
 * coupling values. For dipoles, the arm directions lead to the self impedances and the table of
 * dipole 2, and vee_row() then combines these at each distance. For patches, a PatchModel supplies
 * the functions of one shape, and patch_row() calls them without knowing which shape it has. Both
 * row functions reduce a symmetric two-port to a coupling and mark a row without a result by its
 * note. They write no shared data, so the scheduler can run them side by side.
 */
#include "api/engine.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "core/checks.h"
#include "core/constants.h"
#include "core/text.h"
#include "patch/circle.h"
#include "patch/polarization.h"
#include "patch/rect.h"
#include "patch/self_conductance.h"
#include "patch/square.h"
#include "vee/close_in.h"
#include "vee/geometry.h"

namespace mc {

// The switch has no default, so a compiler can warn when a new Note lacks its text; NONE leaves it
// and gets the empty string.
const char* note_text(Note n) {
  switch (n) {
    case Note::TOUCHING:
      return "no result: the elements touch or overlap";
    case Note::IMPEDANCE_NOT_FINITE:
      return "no result: the impedance is not finite";
    case Note::COUPLING_NOT_FINITE:
      return "no result: the coupling is not finite";
    case Note::CLOSE_IN_TOO_LONG:
      return "no result: wires too close for so long a dipole";
    case Note::NONE:
      break;
  }
  return "";
}

namespace engine {

// ---------------------------------------------------------------------------
// Answer checks.

std::string tilt_problem(float t) {
  // At 90 degrees both arms point straight down, onto each other.
  return std::fabs(t) < 90.0f
             ? std::string()
             : "its size must be less than 90 degrees (got " + core::free_real(t) + ")";
}

// Works on the length in wavelengths and returns the first problem found, so the division by f is
// reached only with a positive f.
std::string vee_frequency_problem(float L_m, float f) {
  std::string problem = core::positive(f);
  if (!problem.empty()) return problem;
  // A length of a whole number of wavelengths has no current at the feed
  // (sin(kL/2) = 0), so no impedance can be referred to it.
  const float lambda = core::C_M / f;
  const double ratio = static_cast<double>(L_m) / lambda;
  const double n = std::round(ratio);
  // Refuses a ratio within 0.0001 of a whole number, because rounding rarely gives an exact one. A
  // ratio of 2.00005 has n = 2 and a difference of 0.00005 and is refused; 2.001 passes. The test
  // n >= 1 lets very short dipoles through, whose ratio rounds to 0.
  if (n >= 1 && std::fabs(ratio - n) <= 1e-4) {
    char count[64];
    std::snprintf(count, sizeof count, "%.0f", n);
    return std::string("the resonant length is ") + count +
           " whole wavelength(s) at this frequency, so the feed current vanishes";
  }
  return "";
}

// Each dipole's own table holds 2 NS elements; dipole 2's table holds 2 NM,
// or 4 NM with its image over ground.
std::string vee_points_problem(int n) {
  // The upper limit is the one for a table without an image, two arms of n elements each.
  // vee_ground_problem() sets the tighter one.
  return core::point_count(
      n, 1, mcvee::TABLE_CAPACITY / 2,
      ": the current table holds " + std::to_string(mcvee::TABLE_CAPACITY) + " elements");
}

std::string vee_ground_problem(int NM) {
  // The factor 4 is two arms, each with its image, so the limit is half of that in free space.
  if (4 * static_cast<long>(NM) <= mcvee::TABLE_CAPACITY) return "";
  return "over ground the table of 4 x " + std::to_string(NM) + " elements exceeds its " +
         std::to_string(mcvee::TABLE_CAPACITY) + "; use at most " +
         std::to_string(mcvee::TABLE_CAPACITY / 4) + " mutual points";
}

// Tests dipole 1 first and reports only the first one that fails. The arm directions must already
// be set, since the lowest point depends on the tilt.
std::string vee_heights_problem(float h1, float h2, float L, const RVec& uA, const RVec& uB) {
  const float h[2] = {h1, h2};
  for (int i = 0; i < 2; ++i) {
    const RVec C = {0.0f, 0.0f, h[i]};
    const float low = mcvee::lowest_point(C, L, uA, uB);
    // Written as a negation so that a NaN is refused too; a point exactly at z = 0 also fails.
    if (!(low > 0.0f)) {
      return "dipole " + std::to_string(i + 1) + " reaches z = " + core::free_real(low) +
             " m, at or below the ground plane; every point must lie above it";
    }
  }
  return "";
}

std::string vee_self_problem(int dipole, cplx Z) {
  const bool finite = std::isfinite(Z.real()) && std::isfinite(Z.imag());
  // Both parts must be finite, and a NaN resistance fails the comparison.
  if (Z.real() > 0.0f && finite) return "";
  // The sign is written apart from the size, so 50 - 20j appears as 50, then " - j", then 20. The
  // closing hint depends on the cause: a finite but non-positive resistance points to the
  // sampling, a non-finite value to a test point on a current.
  return "the self impedance of dipole " + std::to_string(dipole) + " is " +
         core::free_real(Z.real()) + (Z.imag() < 0 ? " - j" : " + j") +
         core::free_real(std::fabs(Z.imag())) +
         " ohm; coupling and input impedance need a positive self resistance " +
         (finite ? "(more points in self integrals, or a thinner wire, may help)"
                 : "(a test point lies on the dipole's own current or on its "
                   "image: over ground a dipole must stand clear of the plane)");
}

std::string patch_points_problem(int Nint) { return core::point_count(Nint, 2, patch::MAX_POINTS); }

// ---------------------------------------------------------------------------
// Vee dipoles.

void vee_arms(float tilt, RVec& uA, RVec& uB) {
  // Both are unit vectors in the x-z plane, mirrored in x. A tilt of 30 degrees, passed as 0.5236
  // radians, gives (0.866, 0, -0.5) and (-0.866, 0, -0.5); a negative tilt raises the arms.
  uA = {std::cos(tilt), 0.0f, -std::sin(tilt)};
  uB = {-std::cos(tilt), 0.0f, -std::sin(tilt)};
}

void vee_self_impedances(const mcvee::RadialLine& line, float f, int NS, int ground, float h1,
                         cplx& Z11, cplx& Z22, core::Scheduler* threads) {
  const RVec C1 = {0.0f, 0.0f, h1};
  // The two arrays pair each centre with the result it fills, so that one loop serves both
  // dipoles.
  const RVec* centre[2] = {&C1, &line.C2};
  cplx* Z[2] = {&Z11, &Z22};
  for (int i = 0; i < 2; ++i) {
    // The last argument leaves the image out of this table, even over ground; the ground is handed
    // to self_impedance() instead. The table holds 2 NS elements and stays in scope while its view
    // is used.
    const mcvee::DipoleTable own =
        mcvee::dipole_table(f, *centre[i], line.L, line.uA, line.uB, NS, 1.0f, false);
    mcvee::self_impedance(own.view(), *centre[i], line.L, line.a, line.uA, line.uB, NS, ground,
                          *Z[i], threads);
  }
}

// Here the image goes into the table itself, which then holds 4 NM elements instead of 2 NM. Both
// point checks must have passed before this call.
mcvee::DipoleTable vee_source_table(const mcvee::RadialLine& line, float f, int ground) {
  return mcvee::dipole_table(f, line.C2, line.L, line.uA, line.uB, line.NM, 1.0f, ground == 1);
}

VeeRow vee_row(const mcvee::RadialLine& line, const mcvee::CurrentTable& T, cplx Z11, cplx Z22,
               float d) {
  VeeRow row;
  // The cases without a usable integral are sorted out before any integration. Touching comes
  // first, so that it is the note given when both tests hold.
  if (mcvee::distance_touches(line, d)) {
    row.note = Note::TOUCHING;
    return row;
  }
  if (mcvee::distance_out_of_reach(line, d)) {
    row.note = Note::CLOSE_IN_TOO_LONG;
    return row;
  }
  row.z21 = mcvee::distance_impedance(line, T, d);
  // The same Z21 stands in both off-diagonal places: the pair is reciprocal, and one integral is
  // enough.
  const mcvee::Z2x2 Z = {Z11, row.z21, row.z21, Z22};
  // Each side is terminated in the conjugate of its own self impedance, a match for the isolated
  // dipole. The coupling and the input impedance both come out of this call.
  mcvee::ZRES(Z, std::conj(Z11), std::conj(Z22), row.coupling, row.zin);
  const float R11 = Z11.real();
  // Needs a resistance other than 0, which vee_self_problem() establishes before a sweep starts.
  row.z21_r11 = cplx(row.z21.real() / R11, row.z21.imag() / R11);
  // Z21 is tested before the coupling, because a non-finite Z21 spreads into the numbers derived
  // from it and would otherwise be reported as a coupling problem. The numbers stay in the row, so
  // a caller must look at the note first.
  if (!(std::isfinite(row.z21.real()) && std::isfinite(row.z21.imag()))) {
    // Apart, yet beyond what single precision can integrate (a separation
    // of 10^30, say).
    row.note = Note::IMPEDANCE_NOT_FINITE;
  } else if (!std::isfinite(row.coupling) || !std::isfinite(row.zin.real()) ||
             !std::isfinite(row.zin.imag())) {
    row.note = Note::COUPLING_NOT_FINITE;
  }
  return row;
}

float vee_sampling_error_db(const mcvee::RadialLine& line, float k, cplx Z11, cplx Z22, float d,
                            const VeeRow& row) {
  // There is nothing to compare for a row without a result, and no converged integral for dipoles
  // beyond the length limit.
  if (row.note != Note::NONE || line.L > mcvee::MAX_CLOSE_IN_WAVELENGTHS * line.lambda) return NAN;
  // Integrates from the geometry and does not use the table, so the sampling of line.NM points
  // plays no part in it. The reduction below is that of vee_row(), which leaves the sampling as
  // the difference.
  const cplx z21 = mcvee::converged_mutual(mcvee::centre_at(line, d), line.C2, line.L, line.uA,
                                           line.uB, k, line.ground == 1);
  const mcvee::Z2x2 Z = {Z11, z21, z21, Z22};
  float coupling = 0.0f;
  cplx zin;
  mcvee::ZRES(Z, std::conj(Z11), std::conj(Z22), coupling, zin);
  // The absolute difference: a row of -20.3 dB against a converged -20.1 dB gives 0.2, without
  // telling which is higher.
  return std::fabs(coupling - row.coupling);
}

void vee_rows(const mcvee::RadialLine& line, const mcvee::CurrentTable& T, cplx Z11, cplx Z22,
              const float* d, int n, VeeRow* out, core::Scheduler& threads,
              const std::function<void(int)>& done) {
  // Each job writes just its own out[i] and reads inputs that do not change, so no lock is needed
  // and the order of the jobs does not affect the rows. `out` must have room for n rows.
  threads.run(
      n, [&](int i) { out[i] = vee_row(line, T, Z11, Z22, d[i]); }, done);
}

// ---------------------------------------------------------------------------
// Patches.

namespace {

// The sizes go in twice below because the routines accept two different rectangles, while this
// model has two equal ones.
PatchModel make_rect() {
  PatchModel m;
  m.size_count = 2;
  m.size_names = {"patch effective length", "non-resonant width"};
  m.check_self = [](const Sizes& cm, float f) {
    return patch::rect_self_conductance_problem(cm[0], cm[1], f);
  };
  // Re Y11 of the perimeter current that the mutual admittance integrates,
  // so that Y21 / Y11 compares the two reactions of one current.
  m.self_term = [](const Sizes& cm, float f) {
    return patch::rect_self_conductance(cm[0], cm[1], f);
  };
  m.mutual = [](const Sizes& cm, float G, float f, float x, float y, int Nint, float p) {
    return patch::RMUTAL(cm[0], cm[1], G, cm[0], cm[1], f, x, y, Nint, p);
  };
  // Two equal rectangles meet when their centres are no farther apart than
  // one length along x and one width along y.
  m.touch = [](const Sizes& cm, float x, float y) {
    // The limits are inclusive and both must hold. For patches of 3 x 4 cm, centres 3 cm apart
    // along x touch; at 3.1 cm along x they are clear whatever y is.
    return std::fabs(x) <= cm[0] && std::fabs(y) <= cm[1];
  };
  m.converged = [](const Sizes& cm, float f, float x, float y, float p) {
    return patch::RMUTAL_CONVERGED(cm[0], cm[1], cm[0], cm[1], f, x, y, p);
  };
  m.modes = [](const Sizes& cm, float G, float f, float x, float y, int Nint) {
    return patch::RMUTAL_MODES(cm[0], cm[1], G, cm[0], cm[1], f, x, y, Nint);
  };
  m.converged_modes = [](const Sizes& cm, float f, float x, float y) {
    return patch::RMUTAL_MODES_CONVERGED(cm[0], cm[1], cm[0], cm[1], f, x, y);
  };
  // The second mode of a rectangle resonates at another frequency than the
  // first, so a polarization adds a mode that the self term G does not
  // describe.
  m.polarization_warning = [](const Sizes& cm, float p) -> std::string {
    // The sizes are compared exactly: a rectangle with equal sides is a square and gets no
    // warning.
    if (p == 0.0f || cm[0] == cm[1]) return "";
    return "a rectangle of " + core::free_real(cm[0]) + " x " + core::free_real(cm[1]) +
           " cm has no second mode at the frequency of its first; with polarization " +
           core::free_real(p) +
           " its rows add one all the same (circular polarization means a square or a disc)";
  };
  return m;
}

// Takes its self term and its converged values from the rectangle routines with equal sides, and
// its sampled values from the square's own routines. The unnamed float parameters are G, which
// those do not need.
PatchModel make_square() {
  PatchModel m;
  m.size_count = 1;
  m.size_names = {"patch resonant length", ""};
  // The table still scales the field inside SMUTAL (the scaling cancels in
  // Y21), so a size where it makes no sense is refused as before; so is a
  // square too large to integrate its self-conductance.
  m.check_self = [](const Sizes& cm, float f) {
    // The message of the first check wins; the second runs only when the first has no objection.
    std::string problem = mcsqr::self_term_problem(cm[0], f);
    if (problem.empty()) problem = patch::rect_self_conductance_problem(cm[0], cm[0], f);
    return problem;
  };
  // G depends on L / lambda only; it is formed at 1 GHz.
  m.self_term = [](const Sizes& cm, float f) {
    // Scales the side so that its length in wavelengths is the same at 1 GHz. A side of 3 cm at 3
    // GHz becomes 3 x 3 = 9 cm, up to rounding.
    const float L_cm = cm[0] / (core::C_CM / f) * core::C_CM;
    return patch::rect_self_conductance(L_cm, L_cm, 1.0f);
  };
  m.mutual = [](const Sizes& cm, float, float f, float x, float y, int Nint, float p) {
    return mcsqr::SMUTAL(cm[0], cm[0], f, x, y, Nint, p);
  };
  m.touch = [](const Sizes& cm, float x, float y) { return mcsqr::patches_meet(cm[0], x, y); };
  m.converged = [](const Sizes& cm, float f, float x, float y, float p) {
    return patch::RMUTAL_CONVERGED(cm[0], cm[0], cm[0], cm[0], f, x, y, p);
  };
  m.modes = [](const Sizes& cm, float, float f, float x, float y, int Nint) {
    return mcsqr::SMUTAL_MODES(cm[0], cm[0], f, x, y, Nint);
  };
  m.converged_modes = [](const Sizes& cm, float f, float x, float y) {
    return patch::RMUTAL_MODES_CONVERGED(cm[0], cm[0], cm[0], cm[0], f, x, y);
  };
  // polarization_warning stays empty here and in the disc model, so a caller must test it before
  // calling it.
  return m;
}

PatchModel make_disc() {
  PatchModel m;
  m.size_count = 1;
  m.size_names = {"patch effective radius", ""};
  m.check_self = [](const Sizes& cm, float f) { return mccirc::self_term_problem(cm[0], f); };
  // The routine takes the radius in wavelengths: 2 cm at 3 GHz, where the wavelength is about 10
  // cm, is passed as about 0.2.
  m.self_term = [](const Sizes& cm, float f) { return mccirc::CRADCN(cm[0] / (core::C_CM / f)); };
  m.mutual = [](const Sizes& cm, float, float f, float x, float y, int Nint, float p) {
    return mccirc::CMUTAL(cm[0], cm[0], f, x, y, Nint, p);
  };
  m.touch = [](const Sizes& cm, float x, float y) { return mccirc::patches_meet(cm[0], x, y); };
  m.converged = [](const Sizes& cm, float f, float x, float y, float p) {
    return mccirc::CMUTAL_CONVERGED(cm[0], cm[0], f, x, y, p);
  };
  m.modes = [](const Sizes& cm, float, float f, float x, float y, int Nint) {
    return mccirc::CMUTAL_MODES(cm[0], cm[0], f, x, y, Nint);
  };
  m.converged_modes = [](const Sizes& cm, float f, float x, float y) {
    return mccirc::CMUTAL_MODES_CONVERGED(cm[0], cm[0], f, x, y);
  };
  return m;
}

}  // namespace

const PatchModel& rect_model() {
  // Built on the first call; C++ guarantees that this happens once even when several threads
  // arrive together. The reference stays valid until the program ends, and the model is const. The
  // other two accessors work alike.
  static const PatchModel m = make_rect();
  return m;
}

const PatchModel& square_model() {
  static const PatchModel m = make_square();
  return m;
}

const PatchModel& disc_model() {
  static const PatchModel m = make_disc();
  return m;
}

std::string conductance_problem(const PatchModel& m, const Sizes& cm, float f, float G) {
  // NaN, infinity, zero and negative values all fail, since G is later both a divisor and the
  // termination of the two-port.
  if (std::isfinite(G) && G > 0.0f) return "";
  auto number = [](float v) { return core::free_real(v); };
  std::string sizes;
  // Each size ends in a comma and a space, so the frequency can follow directly. Only the sizes in
  // use are listed.
  for (int n = 0; n < m.size_count; ++n) sizes += m.size_names[n] + " " + number(cm[n]) + " cm, ";
  return "the self-conductance G of one element is " + number(G) + " for " + sizes + "frequency " +
         number(f) + " GHz; it must be finite and greater than 0, so no coupling can be computed";
}

namespace {

// The coupling and the normalized admittance of the two-port Y of the
// pair, between a generator and a load of G.
void reduce(const patch::Y2x2& Y, float G_self, PatchRow& row) {
  const cplx G(G_self, 0.0f);
  // Y is stored by rows as in linear_two_port(): Y[0] is Y11 and Y[1] is the off-diagonal value.
  row.y21 = Y[1];
  // Divides by the Y11 of the two-port, not by G_self. The two are equal for linear polarization,
  // where Y11 is G.
  row.normalized = Y[1] / Y[0];
  // YRES() also returns these values, which a row does not keep.
  float gmag = 0.0f, gang = 0.0f, tph = 0.0f;
  cplx yin;
  patch::YRES(Y, G, G, gmag, gang, row.coupling, tph, yin);
}

// Linear polarization: the resonant modes alone, Y11 = Y22 = G.
patch::Y2x2 linear_two_port(cplx y21, float G_self) {
  const cplx G(G_self, 0.0f);
  return {G, y21, y21, G};
}

// A row with numbers that single precision could not reach gets the note.
void note_if_not_finite(PatchRow& row) {
  // Y21 needs no test of its own: G is finite, so a Y21 that is not shows up in the normalized
  // value.
  if (!(std::isfinite(row.coupling) && std::isfinite(row.normalized.real()) &&
        std::isfinite(row.normalized.imag()))) {
    row.note = Note::COUPLING_NOT_FINITE;
  }
}

}  // namespace

// Does not test whether the elements touch, because it has no position to test. A caller that
// forms the modes itself must do that first.
PatchRow polarized_row(const PatchLine& s, const patch::ModeMutuals& M) {
  PatchRow row;
  reduce(patch::polarized_two_port(M, s.G, s.p), s.G, row);
  note_if_not_finite(row);
  return row;
}

PatchRow patch_row(const PatchModel& m, const PatchLine& s, float d) {
  // Turns the distance and angle into the offset of the second centre: 10 cm at 30 degrees gives x
  // = 8.66 and y = 5.
  const float x = d * std::cos(s.phi * core::DEG_TO_RAD);
  const float y = d * std::sin(s.phi * core::DEG_TO_RAD);
  PatchRow row;
  // Must come before the integrals, which have no meaning for overlapping elements. A model
  // without a touch function counts as never touching.
  row.touching = m.touch && m.touch(s.cm, x, y);
  if (row.touching) {
    row.note = Note::TOUCHING;
    return row;
  }
  // Any polarization other than exactly 0 feeds both modes and takes its two-port from them;
  // linear polarization needs the one mutual admittance.
  if (s.p != 0.0f) return polarized_row(s, m.modes(s.cm, s.G, s.f, x, y, s.Nint));
  reduce(linear_two_port(m.mutual(s.cm, s.G, s.f, x, y, s.Nint, s.p), s.G), s.G, row);
  note_if_not_finite(row);
  return row;
}

float patch_sampling_error_db(const PatchModel& m, const PatchLine& s, float d,
                              const PatchRow& row) {
  if (row.note != Note::NONE || !m.converged) return NAN;
  const float x = d * std::cos(s.phi * core::DEG_TO_RAD);
  const float y = d * std::sin(s.phi * core::DEG_TO_RAD);
  PatchRow exact;
  // Follows the same branch and the same reduction as patch_row(), with converged values in place
  // of sampled ones, so the difference comes from the sampling.
  if (s.p == 0.0f) {
    reduce(linear_two_port(m.converged(s.cm, s.f, x, y, s.p), s.G), s.G, exact);
  } else {
    reduce(patch::polarized_two_port(m.converged_modes(s.cm, s.f, x, y), s.G, s.p), s.G, exact);
  }
  return std::fabs(exact.coupling - row.coupling);
}

void patch_rows(const PatchModel& m, const PatchLine& s, const float* d, int n, PatchRow* out,
                core::Scheduler& threads, const std::function<void(int)>& done) {
  // An empty `done` is passed on as it is. Each job fills one row from its own distance, so equal
  // distances give equal rows.
  threads.run(
      n, [&](int i) { out[i] = patch_row(m, s, d[i]); }, done);
}

}  // namespace engine
}  // namespace mc
