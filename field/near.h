// The reaction of two current paths that come close to each other.
//
// A rule of fixed spacing h (Simpson's, the midpoint rule) integrates the
// field of a path well only at points farther than a few h from it: the
// near field of the dyadic grows as 1/d^3, and in double integrals of two
// paths a few h apart the samples miss it. Here both integrals are taken
// on panels graded towards the places where the paths come close, so the
// result is the integral of the continuous currents whatever the gap:
//   - the inner integral, over the source path at a field point P, on
//     panels no longer than their distance from the point of the path
//     nearest to P plus that point's distance from P;
//   - the outer integral, over the observation path, on panels graded in
//     the same way towards each point of it nearest to an end of the
//     source path, or to the source path as a whole.
// Each panel takes a Gauss-Legendre rule, and no panel is longer than half
// a wavelength. All of it is double precision with our own sine and
// cosine and no fused operations, so the value is the same on every CPU.
#pragma once

#include <array>
#include <complex>
#include <vector>

namespace field {

inline constexpr double PI_D = 3.14159265358979323846;

using DVec = std::array<double, 3>;
using ZVec = std::array<std::complex<double>, 3>;

// One smooth piece of a current path: a straight segment, or a whole
// circle in a plane z = constant. Its current is smooth along it.
struct Path {
  enum class Shape { SEGMENT, CIRCLE };
  Shape shape = Shape::SEGMENT;
  DVec origin{};      // a segment's first point; a circle's centre
  DVec axis{};        // a segment's unit direction
  double radius = 0;  // a circle's radius; arc length runs from +x, counter-clockwise
  double length = 0;  // arc length
  // The current (moment per unit length) at arc length t, 0 <= t <= length:
  // current(*this, t), from what its owner keeps in `param` and `tag`.
  ZVec (*current)(const Path& path, double t) = nullptr;
  std::array<double, 6> param{};
  int tag = 0;

  DVec point(double t) const;
  // Arc length of the point of the path nearest to P, and its distance.
  double nearest(const DVec& P, double& distance) const;
};

// Shortest distance between two segments, or between two circles in the
// same plane z = constant; a segment and a circle are not supported
// (std::invalid_argument).
double path_distance(const Path& a, const Path& b);

// Shortest distance between the segments p0 + s d0 and p1 + t d1, s and t
// in [0, 1], and the s and t of the closest pair.
double segment_distance(const DVec& p0, const DVec& d0, const DVec& p1, const DVec& d1, double& s,
                        double& t);

// The double integral over both paths of V_obs(t') . G(P(t') - R(t)) V_src(t),
// G = (I + grad grad / k^2) e^{-jkd} / (4 pi d), k in 1/m, lengths in m.
// Paths that touch or cross have no finite reaction: NaN.
std::complex<double> path_reaction(const Path& obs, const Path& src, double k);

// The same inner integral alone: sum over the source path of G(P - R) V at P.
ZVec path_field(const Path& src, const DVec& P, double k);

// w = G(u) V at u = field point less source point, in double precision.
void dyadic_double(const DVec& u, double k, const ZVec& V, ZVec& w);

// sin x and cos x in double precision from additions and products alone,
// for |x| up to about 1e6 (reduced by pi/2 in three parts).
void sin_cos_double(double x, double& s, double& c);

// Nodes and weights of the n-point Gauss-Legendre rule (n >= 2) on [-1, 1],
// in increasing order.
void gauss_legendre_rule(int n, std::vector<double>& x, std::vector<double>& w);

}  // namespace field
