/*
 * Turns element and layout parameters into checked, immutable state and computes coupling
 * matrices, S-parameters and Touchstone text from it. Validation comes first: make_pair checks an
 * element at one frequency and builds its model, and the Array constructors make one such pair per
 * frequency, check the layout against the first, and publish the state as their last step. The
 * const methods then read that shared state, so copies of a Pair or Array share it without
 * locking. A matrix goes from matrix() to the caller, who passes it back to s() or touchstone().
 * Errors of the array library are rethrown as the API's own exception types.
 */
#include "api/array.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "api/array_state.h"
#include "api/engine.h"
#include "api/values.h"
#include "array/element.h"
#include "array/fill.h"
#include "array/layout.h"
#include "array/sparams.h"
#include "array/touchstone.h"
#include "core/checks.h"
#include "core/constants.h"
#include "core/scheduler.h"

namespace mc {

namespace {

// Pair::mutual returns this in both parts when the two elements touch, where an Array throws
// instead.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

using values::check_threads;
using values::refuse;
using values::to_float;

// Without a precision, to_chars gives the shortest decimal that reads back as the same double, so
// 0.1 prints as 0.1. It writes no terminating zero, hence the string is built from the pointer
// range.
std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Seven digits, for the texts that describe a layout.
std::string short_number(double v) {
  // The digits are significant ones and trailing zeros are dropped: 0.123456789 becomes 0.1234568
  // and 0.5 stays 0.5.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
  return std::string(buf, r.ptr);
}

// Most elements of a grid (its table of offsets is indexed by int).
constexpr long long MAX_GRID = 1000000;

// A value that must be finite, for the positions and spacings.
void finite(const std::string& what, double v) {
  // Catches NaN as well as both infinities.
  if (!std::isfinite(v)) refuse(what, "it must be a finite number (got " + number(v) + ")");
}

}  // namespace

// The names are indexed by the variant's alternative, so they must stand in the order of the types
// in Element; a new alternative needs its name at the same place.
const char* element_kind(const Element& e) {
  static const char* const names[] = {"vee", "rect", "square", "disc"};
  return names[e.index()];
}

const char* suite_version() { return MC_VERSION; }

// ---------------------------------------------------------------------------
// The pair call.

namespace {

// The element at frequency number k, checked as the dialogues check it.
array::Element vee_element(const VeeElement& v, std::size_t k, float& L, field::RVec& uA,
                           field::RVec& uB) {
  // An empty list is refused as a bad parameter before k is looked at; a k past the end of a
  // filled list is std::out_of_range instead.
  if (v.frequencies_ghz.empty()) refuse("frequency", "no frequency is given");
  if (k >= v.frequencies_ghz.size()) {
    throw std::out_of_range("frequency number " + std::to_string(k) + " of " +
                            std::to_string(v.frequencies_ghz.size()));
  }
  // Written as a negated "greater than", so that equal neighbours and NaN are refused too: 2, 2
  // fails at i = 1. A single frequency skips the loop.
  for (std::size_t i = 1; i < v.frequencies_ghz.size(); ++i) {
    if (!(v.frequencies_ghz[i] > v.frequencies_ghz[i - 1])) {
      refuse("frequencies", "they must increase (" + number(v.frequencies_ghz[i]) +
                                " GHz follows " + number(v.frequencies_ghz[i - 1]) + " GHz)");
    }
  }
  // L, uA and uB are outputs: make_pair stores them in the state, where check_height needs them.
  // From here on the checks see the float values the model is built with, not the doubles given.
  L = to_float(v.length_m);
  refuse("resonant length", core::positive(L));
  const float diameter = to_float(v.diameter_m);
  refuse("element diameter", core::positive(diameter));
  const float tilt = to_float(v.tilt_deg);
  refuse("element tilt", engine::tilt_problem(tilt));
  // Every frequency is tested, not only number k, so a bad one anywhere in the list is already
  // refused when the pair for k = 0 is made.
  for (double f : v.frequencies_ghz) {
    refuse("frequency", engine::vee_frequency_problem(L, to_float(f)));
  }
  refuse("number of points", engine::vee_points_problem(v.self_points));
  refuse("number of points", engine::vee_points_problem(v.mutual_points));
  if (v.ground) refuse("ground answer", engine::vee_ground_problem(v.mutual_points));
  const float t = tilt * core::DEG_TO_RAD;
  engine::vee_arms(t, uA, uB);
  // The model is handed half the diameter and the tilt in radians: a wire of 0.002 m goes in as
  // 0.001.
  return array::Element::vee(L, diameter * 0.5f, t, to_float(v.frequencies_ghz[k]), v.self_points,
                             v.mutual_points, v.ground);
}

// Common path of the three patch kinds; the model supplies the size names, checks and self term
// that differ. sizes_m must point to at least model.size_count values, in the order of
// model.size_names.
template <class P>
array::Element patch_element(const engine::PatchModel& model, array::Kind kind, const P& p,
                             const double* sizes_m, std::size_t k) {
  if (k != 0) throw std::out_of_range("a patch has one frequency");
  // The patch models take centimetres: 0.05 m becomes 5. The product is formed in double and
  // rounded to float once. An entry beyond size_count stays 0.
  engine::Sizes cm{0.0f, 0.0f};
  for (int i = 0; i < model.size_count; ++i) {
    refuse(model.size_names[i], core::positive(to_float(sizes_m[i])));
    cm[i] = to_float(sizes_m[i] * 100.0);
  }
  const float f = to_float(p.frequency_ghz);
  std::string problem = core::positive(f);
  // The model's own check is optional, and runs only on a frequency already known to be positive,
  // so the first problem found is the one reported.
  if (problem.empty() && model.check_self) problem = model.check_self(cm, f);
  refuse("frequency", problem);
  refuse("points in integrals", engine::patch_points_problem(p.points));
  const float G = model.self_term(cm, f);
  // G is tested before the element is built, because the element keeps it as its self term and s()
  // later divides by it for polarized patches.
  const std::string g = engine::conductance_problem(model, cm, f, G);
  if (!g.empty()) throw std::invalid_argument(g);
  return array::Element::patch(kind, cm, f, p.points, to_float(p.polarization), G);
}

// Builds the state of one element at frequency number k, throwing if a parameter is refused. For
// patches L, uA and uB stay zero; check_height does not read them there.
std::shared_ptr<Pair::State> make_pair(const Element& e, std::size_t k) {
  float L = 0.0f;
  field::RVec uA{}, uB{};
  array::Element el = std::visit(
      [&](const auto& v) -> array::Element {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, VeeElement>) {
          return vee_element(v, k, L, uA, uB);
        } else if constexpr (std::is_same_v<T, RectElement>) {
          const double sizes[2] = {v.length_m, v.width_m};
          return patch_element(engine::rect_model(), array::Kind::RECT, v, sizes, k);
        } else if constexpr (std::is_same_v<T, SquareElement>) {
          // A patch with one size passes the address of that member as an array of length one.
          return patch_element(engine::square_model(), array::Kind::SQUARE, v, &v.length_m, k);
        } else {
          return patch_element(engine::disc_model(), array::Kind::DISC, v, &v.radius_m, k);
        }
      },
      e);
  auto s = std::make_shared<Pair::State>(std::move(el));
  // The frequency is kept as the double given, not the rounded float of the model; Array takes its
  // frequency list from here, so texts and files show the caller's value.
  s->f_ghz = std::visit(
      [&](const auto& v) -> double {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, VeeElement>) {
          // k is in range at this point, since vee_element has thrown otherwise.
          return v.frequencies_ghz[k];
        } else {
          return v.frequency_ghz;
        }
      },
      e);
  s->L = L;
  s->uA = uA;
  s->uB = uB;
  return s;
}

// Over ground every point of a dipole centred at this height must lie
// above the plane.
void check_height(const Pair::State& s, double height_m, const std::string& what) {
  // Elements without heights accept any value here, because the height plays no part in their
  // model.
  if (!s.e.heights()) return;
  const float h = s.e.model_length(height_m);
  // The check is written for a pair of dipoles; passing the same height twice tests a single one.
  std::string problem = engine::vee_heights_problem(h, h, s.L, s.uA, s.uB);
  // Everything before " reaches" is replaced by the caller's name, so "dipole 1 reaches ..."
  // becomes "dipole n reaches ...". The text from vee_heights_problem must therefore contain that
  // word: with no match, substr would throw std::out_of_range in place of the refusal.
  if (!problem.empty()) {
    // The check names "dipole 1" of a pair; here it is the one named.
    problem = problem.substr(problem.find(" reaches"));
    refuse("height", what + problem);
  }
}

}  // namespace

// All element parameters are checked here, which leaves only the heights to check in the calls
// below.
Pair::Pair(const Element& e, std::size_t frequency) : state_(make_pair(e, frequency)) {}

bool Pair::impedance() const { return state_->e.impedance(); }
double Pair::frequency_ghz() const { return state_->f_ghz; }

complex Pair::self_term(double height_m) const {
  check_height(*state_, height_m, "the dipole");
  return state_->e.self(state_->e.model_length(height_m));
}

// A bad height throws, while touching elements give NaN, so a sweep over offsets can run through
// the overlap region without handling exceptions.
complex Pair::mutual(double dx_m, double dy_m, double height_m_m, double height_n_m) const {
  const array::Element& e = state_->e;
  check_height(*state_, height_m_m, "dipole m");
  check_height(*state_, height_n_m, "dipole n");
  const float dx = e.model_length(dx_m), dy = e.model_length(dy_m);
  const float hm = e.model_length(height_m_m), hn = e.model_length(height_n_m);
  // Tested before the model is called, so the mutual term is not evaluated for elements that
  // touch.
  if (e.touch(dx, dy, hm, hn)) return {NaN, NaN};
  return e.mutual(dx, dy, hm, hn);
}

// ---------------------------------------------------------------------------
// Arrays.

namespace {

// One pair per frequency, with the frequency list filled in step: pairs[k] belongs to
// frequencies[k].
std::vector<std::shared_ptr<const Pair::State>> pairs_of(const Element& e,
                                                         std::vector<double>& frequencies) {
  std::vector<std::shared_ptr<const Pair::State>> pairs;
  const std::size_t count = std::visit(
      [](const auto& v) -> std::size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, VeeElement>) {
          // An empty list still counts as one, so that make_pair runs and refuses it. With a count
          // of 0 the callers would take front() of an empty vector.
          return v.frequencies_ghz.empty() ? 1 : v.frequencies_ghz.size();
        } else {
          return 1;
        }
      },
      e);
  for (std::size_t k = 0; k < count; ++k) {
    pairs.push_back(make_pair(e, k));
    frequencies.push_back(pairs.back()->f_ghz);
  }
  return pairs;
}

// A layout whose elements touch is refused, naming the two.
void apart(const array::Element& e, const array::Layout& l) {
  // Rethrown as the public mc::LayoutError with the same element numbers, counted from 0, so
  // callers need not know the array library's type.
  try {
    array::check_apart(e, l);
  } catch (const array::LayoutError& err) {
    throw LayoutError(err.m, err.n, err.what());
  }
}

// Every distinct height of the layout checked once.
void check_heights(const Pair::State& s, const std::vector<Position>& p) {
  // emplace reports true only for the first element at a given height. With heights 1, 1 and 2 m,
  // dipoles 1 and 3 are checked, and a refusal names the first dipole at that height.
  std::map<double, int> seen;
  for (std::size_t m = 0; m < p.size(); ++m) {
    if (seen.emplace(p[m].z_m, static_cast<int>(m)).second) {
      check_height(s, p[m].z_m, "dipole " + std::to_string(m + 1));
    }
  }
}

}  // namespace

Array::Array(const Element& e, const Grid& g) {
  auto s = std::make_shared<State>();
  s->element = e;
  s->pairs = pairs_of(e, s->frequencies);
  // The first pair stands for all of them in the layout checks: the element's kind, L and the arm
  // directions do not change with frequency.
  const Pair::State& pair = *s->pairs.front();
  if (g.nx < 1 || g.ny < 1) {
    refuse("grid", "it needs at least one element along x and along y (got " +
                       std::to_string(g.nx) + " x " + std::to_string(g.ny) + ")");
  }
  // Widened before multiplying, as 50000 x 50000 would overflow int. A grid of 1000 x 1000 is just
  // allowed, 1001 x 1000 is not.
  if (static_cast<long long>(g.nx) * g.ny > MAX_GRID) {
    refuse("grid", std::to_string(g.nx) + " x " + std::to_string(g.ny) +
                       " elements are more than a grid of " + std::to_string(MAX_GRID) +
                       " holds; a larger array is a list of positions, filled block by block");
  }
  finite("x spacing", g.dx_m);
  finite("y spacing", g.dy_m);
  finite("row offset", g.row_offset_m);
  finite("height", g.height_m);
  // A spacing matters only when there is a neighbour along that axis, so a single row or column
  // may leave it at 0.
  if (g.nx > 1 && !(g.dx_m > 0.0)) refuse("x spacing", "it must be greater than 0");
  if (g.ny > 1 && !(g.dy_m > 0.0)) refuse("y spacing", "it must be greater than 0");
  if (!pair.e.impedance() && g.height_m != 0.0) {
    refuse("height", "patches lie in the plane of the array: they take no height");
  }
  // Dipoles in free space ignore the height given, and the layout holds 0 for them.
  const double z = pair.e.heights() ? g.height_m : 0.0;
  s->layout = array::Layout::grid(g.nx, g.ny, g.dx_m, g.dy_m, g.row_offset_m, z);
  // Copied back from the layout, so positions() reports exactly the coordinates the matrix is
  // computed from.
  for (const array::Position& p : s->layout.positions()) s->positions.push_back({p.x, p.y, p.z});
  if (pair.e.heights()) check_heights(pair, s->positions);
  s->layout_text = "grid " + std::to_string(g.nx) + " x " + std::to_string(g.ny) + ", dx " +
                   short_number(g.dx_m) + " m, dy " + short_number(g.dy_m) + " m, row offset " +
                   short_number(g.row_offset_m) + " m";
  if (pair.e.heights()) s->layout_text += ", height " + short_number(z) + " m";
  apart(pair.e, s->layout);
  // Assigned last, once every check has passed; from here the state is reachable only as const.
  state_ = std::move(s);
}

Array::Array(const Element& e, std::vector<Position> positions,
             const std::vector<double>& orientations_deg) {
  auto s = std::make_shared<State>();
  s->element = e;
  s->pairs = pairs_of(e, s->frequencies);
  const Pair::State& pair = *s->pairs.front();
  const std::size_t N = positions.size();
  // Must come before the height checks below, which read positions[0].
  if (N == 0) refuse("positions", "an array needs at least one element");
  if (!orientations_deg.empty() && orientations_deg.size() != N) {
    refuse("orientations", "there must be one for each element (" + std::to_string(N) +
                               "), or none (got " + std::to_string(orientations_deg.size()) + ")");
  }
  // Finiteness is settled before any comparison: NaN differs from itself, so it would otherwise be
  // reported as unequal heights or orientations.
  for (std::size_t m = 0; m < N; ++m) {
    const std::string at = "position of element " + std::to_string(m + 1);
    finite(at, positions[m].x_m);
    finite(at, positions[m].y_m);
    finite(at, positions[m].z_m);
    if (!orientations_deg.empty())
      finite("orientation of element " + std::to_string(m + 1), orientations_deg[m]);
  }
  // The pair models hold parallel dipoles and patches oriented alike.
  for (std::size_t m = 1; m < orientations_deg.size(); ++m) {
    // The comparison is exact and does not reduce full turns, so 0 and 360 degrees count as
    // different.
    if (orientations_deg[m] != orientations_deg[0]) {
      refuse("orientations",
             "elements 1 and " + std::to_string(m + 1) + " are turned by " +
                 number(orientations_deg[0]) + " and " + number(orientations_deg[m]) +
                 " degrees; the elements of an array must all be oriented alike " +
                 (pair.e.impedance() ? "(parallel dipoles)" : "(patches of one orientation)"));
    }
  }
  const double orientation = orientations_deg.empty() ? 0.0 : orientations_deg[0];
  // Only dipoles over ground may differ in height; for the others each z must equal that of
  // element 1 exactly.
  for (std::size_t m = 1; m < N; ++m) {
    if (positions[m].z_m == positions[0].z_m || pair.e.heights()) continue;
    refuse("positions",
           std::string(pair.e.impedance() ? "in free space the dipoles stand at one height"
                                          : "patches are coplanar, in the plane of the array") +
               ": element 1 is at z = " + number(positions[0].z_m) + " m and element " +
               std::to_string(m + 1) + " at z = " + number(positions[m].z_m) + " m");
  }
  // The loop above has made all heights equal here, so testing element 1 covers every patch.
  if (!pair.e.impedance() && positions[0].z_m != 0.0) {
    refuse("positions",
           "patches lie in the plane of the array: they take no height (element 1 "
           "is at z = " +
               number(positions[0].z_m) + " m)");
  }
  std::vector<array::Position> p(N);
  for (std::size_t m = 0; m < N; ++m) {
    // Without a ground plane the common height has no effect and is set to 0, in the layout and in
    // the stored positions alike: free-space dipoles all given at z = 3 are reported at z = 0.
    p[m] = {positions[m].x_m, positions[m].y_m, pair.e.heights() ? positions[m].z_m : 0.0};
    positions[m].z_m = p[m].z;
  }
  s->positions = std::move(positions);
  if (pair.e.heights()) check_heights(pair, s->positions);
  // The layout takes the common orientation in radians, so 90 degrees goes in as pi / 2.
  s->layout = array::Layout::list(std::move(p), orientation * std::numbers::pi / 180.0);
  s->layout_text = std::to_string(N) + " positions, orientation " + number(orientation) + " deg";
  apart(pair.e, s->layout);
  state_ = std::move(s);
}

int Array::size() const { return state_->layout.size(); }
bool Array::impedance() const { return state_->pairs.front()->e.impedance(); }
bool Array::polarized() const { return state_->pairs.front()->e.polarized(); }
const Element& Array::element() const { return state_->element; }
const std::vector<double>& Array::frequencies_ghz() const { return state_->frequencies; }
const std::vector<Position>& Array::positions() const { return state_->positions; }
std::string Array::layout_text() const { return state_->layout_text; }

std::string Array::element_text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, VeeElement>) {
          std::string f;
          // The separator is added only once something is in the text: 1 and 1.5 give "1, 1.5".
          for (double x : v.frequencies_ghz) f += (f.empty() ? "" : ", ") + number(x);
          return "vee: length " + number(v.length_m) + " m, diameter " + number(v.diameter_m) +
                 " m, tilt " + number(v.tilt_deg) + " deg, " + f + " GHz, " +
                 std::to_string(v.self_points) + " self points, " +
                 std::to_string(v.mutual_points) + " mutual points, " +
                 (v.ground ? "over ground" : "free space");
        } else {
          std::string size;
          if constexpr (std::is_same_v<T, RectElement>) {
            size = "rect: length " + number(v.length_m) + " m, width " + number(v.width_m) + " m";
          } else if constexpr (std::is_same_v<T, SquareElement>) {
            size = "square: length " + number(v.length_m) + " m";
          } else {
            size = "disc: radius " + number(v.radius_m) + " m";
          }
          return size + ", " + number(v.frequency_ghz) + " GHz, " + std::to_string(v.points) +
                 " points, polarization " + number(v.polarization);
        }
      },
      state_->element);
}

namespace {

// Shared by self_terms(), which returns the values, and matrix(), which wants only the refusal.
// Dipole numbers in the message count from 1.
std::vector<complex> checked_self_terms(const Pair::State& pair,
                                        const std::vector<Position>& positions,
                                        core::Scheduler& scheduler) {
  const int N = static_cast<int>(positions.size());
  std::vector<float> h(N);
  for (int m = 0; m < N; ++m) h[m] = pair.e.model_length(positions[m].z_m);
  std::vector<complex> self(N);
  pair.e.self_terms(h.data(), N, self.data(), scheduler);
  if (pair.e.impedance()) {
    // The coupling needs a positive, finite self resistance.
    for (int m = 0; m < N; ++m) {
      const std::string problem = engine::vee_self_problem(m + 1, self[m]);
      if (!problem.empty()) throw std::invalid_argument(problem);
    }
  }
  return self;
}

}  // namespace

std::vector<complex> Array::self_terms(std::size_t frequency, int threads) const {
  check_threads(threads);
  core::Scheduler scheduler(threads);
  // at() throws std::out_of_range for a frequency number the array does not have.
  return checked_self_terms(*state_->pairs.at(frequency), state_->positions, scheduler);
}

std::vector<complex> Array::matrix(std::size_t frequency, int threads,
                                   const std::function<void()>& advance) const {
  check_threads(threads);
  const Pair::State& pair = *state_->pairs.at(frequency);
  core::Scheduler scheduler(threads);
  // Checked before the pairs are computed.
  checked_self_terms(pair, state_->positions, scheduler);
  try {
    // advance is handed through to the fill, which reports its progress by it; a failure there
    // reaches the caller as std::invalid_argument.
    return array::fill(pair.e, state_->layout, scheduler, advance);
  } catch (const array::FillError& e) {
    throw std::invalid_argument(e.what());
  }
}

int Array::work_pieces() const {
  return array::fill_pieces(state_->pairs.front()->e, state_->layout);
}

std::vector<complex> Array::block(std::size_t frequency, int r0, int r1, int c0, int c1,
                                  int threads) const {
  check_threads(threads);
  const int N = size();
  // The ranges are half open: r1 = N is allowed, and r1 = r0 gives an empty block. Together the
  // tests keep both differences below from being negative.
  if (r0 < 0 || r1 < r0 || r1 > N || c0 < 0 || c1 < c0 || c1 > N) {
    refuse("block", "rows " + std::to_string(r0) + " .. " + std::to_string(r1) + ", columns " +
                        std::to_string(c0) + " .. " + std::to_string(c1) +
                        " do not lie within 0 .. " + std::to_string(N));
  }
  // Each side is widened before the product, since the entry count of a large block can exceed
  // int.
  std::vector<complex> out(static_cast<std::size_t>(r1 - r0) * static_cast<std::size_t>(c1 - c0));
  core::Scheduler scheduler(threads);
  array::fill_block(state_->pairs.at(frequency)->e, state_->layout, r0, r1, c0, c1, out.data(),
                    scheduler);
  return out;
}

// Gives each port a reference R[m] in ohm, then converts the whole matrix. The matrix must be of
// the array's own kind, Z or Y, because impedance() decides how it is read.
std::vector<std::complex<double>> Array::s(std::span<const complex> matrix, const Reference& ref,
                                           int threads) const {
  check_threads(threads);
  const int N = size();
  const auto NN = static_cast<std::size_t>(N);
  if (matrix.size() != NN * NN) {
    refuse("matrix", "it must be " + std::to_string(N) + " x " + std::to_string(N) +
                         " for this array (got " + std::to_string(matrix.size()) + " values)");
  }
  std::vector<std::complex<double>> R(NN);
  const array::Element& e = state_->pairs.front()->e;
  for (std::size_t m = 0; m < NN; ++m) {
    // Diagonal entry m of a row-major matrix, at 0, 4 and 8 for N = 3, taken to double before any
    // reciprocal.
    const std::complex<double> self(matrix[m * NN + m].real(), matrix[m * NN + m].imag());
    // This case must precede the plain conjugate one. The first pair is the right one, because
    // polarized elements are patches and have a single frequency. A G of 0.01 S gives 100 ohm.
    if (ref.conjugate && e.polarized()) {
      // Y_mm of polarized feeds is not G; each feed is still referred to
      // the G of its modes, the pair programs' generator and load.
      R[m] = 1.0 / static_cast<double>(e.self().real());
    } else if (ref.conjugate) {
      // conj(Z_mm), or conj(1 / Y_mm) = 1 / G.
      R[m] = impedance() ? std::conj(self) : std::conj(1.0 / self);
    } else {
      // z0 is checked only where it is used; a conjugate reference ignores it. The negated
      // comparison refuses NaN too.
      if (!(ref.z0_ohm > 0.0) || !std::isfinite(ref.z0_ohm)) {
        refuse("reference",
               "z0 must be greater than 0 ohm and finite (got " + number(ref.z0_ohm) + ")");
      }
      R[m] = ref.z0_ohm;
    }
  }
  return array::s_parameters(matrix, N, impedance(), R, threads);
}

std::string Array::touchstone(char parameter, double z0_ohm,
                              const std::vector<std::vector<complex>>& matrices,
                              const std::vector<std::string>& comments, int threads) const {
  // An array can write its own kind of matrix or S, but not the other kind: a dipole array refuses
  // 'Y'.
  const char own = impedance() ? 'Z' : 'Y';
  if (parameter != 'S' && parameter != own) {
    refuse("parameter",
           std::string("this array's file holds S or ") + own + " (got '" + parameter + "')");
  }
  if (matrices.size() != frequencies_ghz().size()) {
    refuse("matrices", "there must be one for each frequency (" +
                           std::to_string(frequencies_ghz().size()) + ")");
  }
  std::vector<std::vector<std::complex<double>>> data;
  for (const std::vector<complex>& M : matrices) {
    if (parameter == 'S') {
      // conjugate stays false, since the file's option line names one resistance for all ports.
      Reference ref;
      ref.z0_ohm = z0_ohm;
      data.push_back(s(M, ref, threads));
    } else {
      // Z and Y are passed on in ohm or S, only converted to double.
      data.emplace_back(M.begin(), M.end());
    }
  }
  // The caller's comments come first, followed by the lines that describe the array.
  std::vector<std::string> all = comments;
  all.push_back("element: " + element_text());
  all.push_back("layout: " + layout_text() + "; port m is element m");
  if (polarized()) {
    all.push_back(
        "port m is the feed of element m's polarization network, its modes weighted (1, j p) / "
        "sqrt(2), the network's other port matched");
  }
  if (parameter != 'S') all.push_back(std::string(1, parameter) + " normalised to R");
  all.push_back(std::string("mutual coupling suite ") + suite_version());
  // The qualifier is needed: inside the class the plain name finds the member function, which
  // hides the free one.
  return mc::touchstone(parameter, z0_ohm, frequencies_ghz(), data, all);
}

namespace {

// Binary mode keeps the line ends as they are in the text. The stream is tested once, after close,
// so a failed open, write or final flush all end in the same exception.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write the Touchstone file '" + path + "'");
}

}  // namespace

void Array::write_touchstone(const std::string& path, char parameter, double z0_ohm,
                             const std::vector<std::vector<complex>>& matrices,
                             const std::vector<std::string>& comments, int threads) const {
  // The text is complete before write_text opens the file, so a refused argument leaves an
  // existing file untouched.
  write_text(path, touchstone(parameter, z0_ohm, matrices, comments, threads));
}

// Works on data of any origin, without an Array; the member function ends here too, with its
// matrices already converted.
std::string touchstone(char parameter, double z0_ohm, const std::vector<double>& frequencies_ghz,
                       const std::vector<std::vector<std::complex<double>>>& data,
                       const std::vector<std::string>& comments) {
  array::Touchstone t;
  t.parameter = parameter;
  t.resistance = z0_ohm;
  t.comments = comments;
  t.frequencies_ghz = frequencies_ghz;
  t.data = data;
  // The port count comes from the first matrix. With 9 values the root is 3 and 3 x 3 fits; with 8
  // the root rounds to 3, 9 differs from 8, and the count is set to 0 to mark a matrix that is not
  // square.
  if (!data.empty()) {
    const auto n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(data[0].size()))));
    t.ports = n * n == static_cast<int>(data[0].size()) ? n : 0;
  }
  std::ostringstream text;
  array::write_touchstone(text, t);
  return text.str();
}

void write_touchstone(const std::string& path, char parameter, double z0_ohm,
                      const std::vector<double>& frequencies_ghz,
                      const std::vector<std::vector<std::complex<double>>>& data,
                      const std::vector<std::string>& comments) {
  write_text(path, touchstone(parameter, z0_ohm, frequencies_ghz, data, comments));
}

}  // namespace mc
