// The element of an array: one of the four pair models, and the pair call
// at an offset that every entry of the array's matrix comes from.
//
// Convention. The term (m, n) is the response of element m to element n:
// Z_mn = V_m / I_n for dipoles (ohm), Y_mn = I_m / V_n for patches (S).
// Element n, the source, stands at the origin of the pair; element m at the
// offset (dx, dy) = r_m - r_n, measured in the element's own frame (x along
// the dipole's wire or the patch's resonant length). That is where both
// models put them: the dipole model tabulates dipole 2 at the origin and
// integrates along dipole 1 at the offset; the patch model takes the field
// of patch 1 at the origin along patch 2 at the offset.
//
// Everything here is in the models' own units and single precision:
// metres for the dipoles, centimetres for the patches, GHz. Values are
// taken as checked: the API checks them first, in the dialogues' words.
#pragma once

#include <array>
#include <complex>
#include <map>
#include <memory>
#include <mutex>

#include "core/scheduler.h"
#include "patch/kernel.h"

namespace array {

using cplx = std::complex<float>;

enum class Kind { VEE, RECT, SQUARE, DISC };

// The name of the kind as the program's files and messages have it: "vee",
// "rect", "square", "disc".
const char* kind_name(Kind k);

class Element {
 public:
  // Vee dipoles of length L and wire radius a (m), arms tilted down by
  // `tilt` radians, at f GHz, NS and NM points per arm in the self and
  // mutual integrals, over a ground plane in z = 0 or not.
  static Element vee(float L, float a, float tilt, float f, int NS, int NM, bool ground);
  // Patches in the plane z = 0: sizes in cm (the rectangle's length along
  // x and width; the square's length; the disc's radius), f GHz, Nint
  // points per edge or rim integral, polarization p, self-conductance G.
  static Element patch(Kind kind, std::array<float, 2> cm, float f, int Nint, float p, float G);

  Kind kind() const { return s_->kind; }
  // True for dipoles: the matrix is Z (ohm); false for patches: Y (S).
  bool impedance() const { return s_->kind == Kind::VEE; }
  // True over ground, where each dipole's height enters its terms.
  bool heights() const { return s_->kind == Kind::VEE && s_->ground; }
  // True when the pair is unchanged by a mirror in the plane x = 0 and in
  // the plane y = 0 of the element's frame: parallel dipoles always, and
  // patches of linear polarization. A circularly polarized patch turns
  // into the opposite sense in a mirror, so it has no such symmetry.
  bool mirrors() const { return s_->kind == Kind::VEE || s_->p == 0.0f; }
  // True for patches of a polarization p /= 0: each carries both of its
  // linear modes, and the array is the 2N-port of the modes seen through
  // each element's polarization network (array/polarized.h).
  bool polarized() const { return s_->kind != Kind::VEE && s_->p != 0.0f; }
  float polarization() const { return s_->p; }
  float frequency() const { return s_->f; }

  // A length in metres in the model's unit, single precision (a
  // conversion beyond the range of float gives an infinity).
  float model_length(double metres) const;
  // Centres farther apart than this (m) never touch.
  double reach() const;

  // The self term: Z11 of a dipole centred at height h (model unit; over
  // ground only), G of a patch.
  cplx self(float h = 0.0f) const;
  // The mutual term of element m at the offset (dx, dy) from element n,
  // m at height hm and n at hn (model units; heights over ground only).
  // NaN where the model has no result (dipoles so long that their close
  // wires cannot be integrated). For a polarized patch it is Y21 of the
  // pair alone, reduced through both polarization networks (the Y21 that
  // the pair programs list); in an array of more elements each entry
  // depends on every pair (array/polarized.h).
  cplx mutual(float dx, float dy, float hm = 0.0f, float hn = 0.0f) const;
  // Patches: the mutual admittances of the linear modes of element m at
  // the offset (dx, dy) (cm) in the fields of those of element n:
  // M[a][b] of mode a + 1 of m, mode b + 1 of n, with the rule of mutual().
  patch::ModeMutuals modes(float dx, float dy) const;
  // True when the two elements touch or overlap.
  bool touch(float dx, float dy, float hm = 0.0f, float hn = 0.0f) const;

  // The self terms of the heights h[0 .. n-1], each height computed once,
  // on the scheduler's threads.
  void self_terms(const float* h, int n, cplx* out, core::Scheduler& threads) const;

 private:
  struct Source;
  struct State {
    Kind kind = Kind::VEE;
    float f = 0.0f;
    // Dipoles.
    float L = 0.0f, a = 0.0f;
    std::array<float, 3> uA{}, uB{};
    int NS = 0, NM = 0;
    bool ground = false;
    // Patches.
    std::array<float, 2> cm{};
    int Nint = 0;
    float p = 0.0f, G = 0.0f;
    // The dipole tables and self impedances of each height, made on first
    // use (keyed by the bits of the height).
    mutable std::mutex mutex;
    mutable std::map<unsigned, std::shared_ptr<const Source>> sources;
  };
  explicit Element(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<const Source> source(float h) const;

  std::shared_ptr<State> s_;
};

}  // namespace array
