#include "array/element.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "core/constants.h"
#include "patch/circle.h"
#include "patch/polarization.h"
#include "patch/rect.h"
#include "patch/square.h"
#include "vee/current.h"
#include "vee/geometry.h"
#include "vee/impedance.h"
#include "vee/sweep.h"

namespace array {

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::VEE:
      return "vee";
    case Kind::RECT:
      return "rect";
    case Kind::SQUARE:
      return "square";
    case Kind::DISC:
      return "disc";
  }
  return "";
}

// A dipole of the array as the source of a pair: its line (dipole 2 at the
// height), its table with NM points per arm (and its image over ground),
// and its self impedance.
struct Element::Source {
  mcvee::RadialLine line;
  mcvee::DipoleTable table;
  cplx self;
};

Element Element::vee(float L, float a, float tilt, float f, int NS, int NM, bool ground) {
  auto s = std::make_shared<State>();
  s->kind = Kind::VEE;
  s->f = f;
  s->L = L;
  s->a = a;
  // The arms of the programs' dipoles: down from the feed by the tilt, in
  // the plane y = 0.
  s->uA = {std::cos(tilt), 0.0f, -std::sin(tilt)};
  s->uB = {-std::cos(tilt), 0.0f, -std::sin(tilt)};
  s->NS = NS;
  s->NM = NM;
  s->ground = ground;
  return Element(std::move(s));
}

Element Element::patch(Kind kind, std::array<float, 2> cm, float f, int Nint, float p, float G) {
  auto s = std::make_shared<State>();
  s->kind = kind;
  s->f = f;
  s->cm = kind == Kind::RECT ? cm : std::array<float, 2>{cm[0], cm[0]};
  s->Nint = Nint;
  s->p = p;
  s->G = G;
  return Element(std::move(s));
}

float Element::model_length(double metres) const {
  const double v = impedance() ? metres : metres * 100.0;
  if (std::fabs(v) > std::numeric_limits<float>::max()) {
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(v);
}

double Element::reach() const {
  const State& s = *s_;
  switch (s.kind) {
    case Kind::VEE:
      // Each wire lies within L/2 of its centre.
      return static_cast<double>(s.L) + 2.0 * s.a;
    case Kind::RECT:
    case Kind::SQUARE:
      return 0.01 * std::hypot(static_cast<double>(s.cm[0]), static_cast<double>(s.cm[1]));
    case Kind::DISC:
      return 0.02 * s.cm[0];
  }
  return 0.0;
}

std::shared_ptr<const Element::Source> Element::source(float h) const {
  const State& s = *s_;
  const float z = s.ground ? h : 0.0f;
  const unsigned key = std::bit_cast<unsigned>(z);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.sources.find(key);
    if (it != s.sources.end()) return it->second;
  }
  // Built outside the lock: two threads that ask for a new height at once
  // build the same bits, and the first one kept is used.
  auto src = std::make_shared<Source>();
  mcvee::RadialLine& line = src->line;
  line.lambda = core::C_M / s.f;
  line.L = s.L;
  line.a = s.a;
  line.uA = s.uA;
  line.uB = s.uB;
  line.NM = s.NM;
  line.ground = s.ground ? 1 : 0;
  line.C2 = {0.0f, 0.0f, z};
  line.height = z;
  src->table = mcvee::dipole_table(s.f, line.C2, s.L, s.uA, s.uB, s.NM, 1.0f, s.ground);
  // The self impedance as the programs form it: the dipole's own table with
  // NS points per arm, the reaction along the copy moved by the radius.
  const mcvee::DipoleTable own =
      mcvee::dipole_table(s.f, line.C2, s.L, s.uA, s.uB, s.NS, 1.0f, false);
  mcvee::self_impedance(own.view(), line.C2, s.L, s.a, s.uA, s.uB, s.NS, line.ground, src->self);
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.sources.emplace(key, std::move(src)).first->second;
}

cplx Element::self(float h) const {
  if (s_->kind == Kind::VEE) return source(h)->self;
  return {s_->G, 0.0f};
}

cplx Element::mutual(float dx, float dy, float hm, float hn) const {
  const State& s = *s_;
  if (polarized()) return patch::polarized_two_port(modes(dx, dy), s.G, s.p)[1];
  switch (s.kind) {
    case Kind::VEE: {
      const std::shared_ptr<const Source> src = source(hn);
      const mcvee::RVec C1 = {dx, dy, s.ground ? hm : 0.0f};
      return mcvee::centre_impedance(src->line, src->table.view(), C1);
    }
    case Kind::RECT:
      return patch::RMUTAL(s.cm[0], s.cm[1], s.G, s.cm[0], s.cm[1], s.f, dx, dy, s.Nint, s.p);
    case Kind::SQUARE:
      return mcsqr::SMUTAL(s.cm[0], s.cm[0], s.f, dx, dy, s.Nint, s.p);
    case Kind::DISC:
      return mccirc::CMUTAL(s.cm[0], s.cm[0], s.f, dx, dy, s.Nint, s.p);
  }
  return {NAN, NAN};
}

patch::ModeMutuals Element::modes(float dx, float dy) const {
  const State& s = *s_;
  // The calls of the pair programs' element models, so that the terms are
  // theirs to the bit.
  switch (s.kind) {
    case Kind::RECT:
      return patch::RMUTAL_MODES(s.cm[0], s.cm[1], s.G, s.cm[0], s.cm[1], s.f, dx, dy, s.Nint);
    case Kind::SQUARE:
      return mcsqr::SMUTAL_MODES(s.cm[0], s.cm[0], s.f, dx, dy, s.Nint);
    case Kind::DISC:
      return mccirc::CMUTAL_MODES(s.cm[0], s.cm[0], s.f, dx, dy, s.Nint);
    case Kind::VEE:
      break;
  }
  const cplx nan(NAN, NAN);
  return {{{nan, nan}, {nan, nan}}};
}

bool Element::touch(float dx, float dy, float hm, float hn) const {
  const State& s = *s_;
  switch (s.kind) {
    case Kind::VEE: {
      const mcvee::RVec C1 = {dx, dy, s.ground ? hm : 0.0f};
      const mcvee::RVec C2 = {0.0f, 0.0f, s.ground ? hn : 0.0f};
      return mcvee::dipoles_touch(C1, C2, s.L, s.a, s.uA, s.uB);
    }
    case Kind::RECT:
      // Two equal rectangles meet when their centres are no farther apart
      // than one length along x and one width along y.
      return std::fabs(dx) <= s.cm[0] && std::fabs(dy) <= s.cm[1];
    case Kind::SQUARE:
      return mcsqr::patches_meet(s.cm[0], dx, dy);
    case Kind::DISC:
      return mccirc::patches_meet(s.cm[0], dx, dy);
  }
  return true;
}

void Element::self_terms(const float* h, int n, cplx* out, core::Scheduler& threads) const {
  if (s_->kind != Kind::VEE) {
    for (int i = 0; i < n; ++i) out[i] = self();
    return;
  }
  // One self impedance per distinct height, each whole on one thread.
  std::map<unsigned, int> first;
  std::vector<float> distinct;
  for (int i = 0; i < n; ++i) {
    const float z = s_->ground ? h[i] : 0.0f;
    if (first.emplace(std::bit_cast<unsigned>(z), static_cast<int>(distinct.size())).second)
      distinct.push_back(z);
  }
  std::vector<cplx> values(distinct.size());
  threads.run(static_cast<int>(distinct.size()),
              [&](int k) { values[k] = source(distinct[k])->self; });
  for (int i = 0; i < n; ++i) {
    const float z = s_->ground ? h[i] : 0.0f;
    out[i] = values[first.at(std::bit_cast<unsigned>(z))];
  }
}

}  // namespace array
