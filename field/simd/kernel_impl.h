// The field kernel, written once over the lane type L: our own sine and
// cosine, the dyadic product with one division, and the loops of the two
// layouts (sources in lanes for a sum at one point, field points in lanes
// for a sum over a list of sources). Each instruction set instantiates it
// with its lane type in a source file of its own. Every operation is a
// correctly rounded IEEE operation on each lane, nothing is contracted into
// fused multiply-adds and the lanes of a sum are added in one fixed order,
// so every width gives the bits of the scalar instance.
#pragma once

#include <cstdint>

#include "core/constants.h"
#include "field/simd/constants.h"
#include "field/simd/multi.h"
#include "field/simd/table.h"

namespace field::simd {

inline constexpr float INV_FOUR_PI = 1.0f / core::FOUR_PI;

// sin and cos of r (|r| about pi/4 at most) turned by the quadrant q.
template <class L>
[[gnu::always_inline]] inline void sin_cos_reduced(typename L::F r, typename L::I q,
                                                   typename L::F& s, typename L::F& c) {
  using F = typename L::F;
  using I = typename L::I;
  const F z = r * r;
  const F ps = (L::set(SIN_3) * z + L::set(SIN_2)) * z + L::set(SIN_1);
  const F sp = r + (r * z) * ps;
  const F pc = (L::set(COS_3) * z + L::set(COS_2)) * z + L::set(COS_1);
  const F cp = L::set(1.0f) + z * (z * pc - L::set(0.5f));
  // Odd quadrants swap the two; quadrants 2 and 3 negate the sine, 1 and 2
  // the cosine.
  const I one = L::iset(1), two = L::iset(2);
  const I swap = L::iset(0) - (q & one);
  const I sb = (L::bits(cp) & swap) | L::andnot(swap, L::bits(sp));
  const I cb = (L::bits(sp) & swap) | L::andnot(swap, L::bits(cp));
  s = L::from_bits(sb ^ L::shl30(q & two));
  c = L::from_bits(cb ^ L::shl30((q + one) & two));
}

// |x| < SINCOS_FAST_LIMIT: the quadrant and the reduced argument of |x| in
// double precision, the polynomials in single; the sign of x goes to the
// sine last, so that it is odd to the bit (-0 included).
template <class L>
[[gnu::always_inline]] inline void sin_cos_fast(typename L::F x, typename L::F& s,
                                                typename L::F& c) {
  using D = typename L::D;
  using I = typename L::I;
  const I sign = L::bits(x) & L::iset(INT32_MIN);
  const D xd = L::widen(L::from_bits(L::andnot(L::iset(INT32_MIN), L::bits(x))));
  const D n = (xd * L::dset(TWO_OVER_PI) + L::dset(ROUND_DOUBLE)) - L::dset(ROUND_DOUBLE);
  const D r = (xd - n * L::dset(PIO2_HI)) - n * L::dset(PIO2_LO);
  const I q = L::bits(L::narrow(n) + L::set(ROUND_FLOAT));
  typename L::F sa;
  sin_cos_reduced<L>(L::narrow(r), q, sa, c);
  s = L::from_bits(L::bits(sa) ^ sign);
}

template <class L>
[[gnu::noinline]] void sin_cos_mixed(typename L::F x, typename L::F& s, typename L::F& c) {
  constexpr int W = L::W;
  float xs[W], xf[W], ss[W], cs[W];
  L::store(xs, x);
  auto fast = [](float v) { return v < SINCOS_FAST_LIMIT && v > -SINCOS_FAST_LIMIT; };
  for (int l = 0; l < W; ++l) xf[l] = fast(xs[l]) ? xs[l] : 0.0f;
  typename L::F sf, cf;
  sin_cos_fast<L>(L::load(xf), sf, cf);
  L::store(ss, sf);
  L::store(cs, cf);
  for (int l = 0; l < W; ++l) {
    if (!fast(xs[l])) sin_cos_wide(xs[l], ss[l], cs[l]);
  }
  s = L::load(ss);
  c = L::load(cs);
}

template <class L>
[[gnu::always_inline]] inline void sin_cos(typename L::F x, typename L::F& s, typename L::F& c) {
  if (L::all_fast(x)) [[likely]] {
    sin_cos_fast<L>(x, s, c);
  } else {
    sin_cos_mixed<L>(x, s, c);
  }
}

// w = G V with G = (I + grad grad / k^2) e^{-jkd} / (4 pi d) and u the
// field point less the source point. With p = (u.V) u / d^2, the part of V
// along u, G V = g (1 - b) V + g (a + b) p, a + b = 3/(kd)^2 - 1 + 3j/(kd),
// 1 - b = 1 - 1/(kd)^2 - j/(kd). It is formed as
//   w = g (V - p) + g (1/(kd)^2 + j/(kd)) (3 p - V),
// the same sum regrouped: near a wire the two large near-field terms cancel
// almost completely, and taking 3 p - V before the large factor keeps that
// cancellation in quantities of the size of V. 1/d^2 is the one quotient;
// 1/d and 1/(kd) follow from it. w holds x re, x im, y re, ... . With REAL
// the moments' imaginary parts are zero and are not read: the products the
// zeros would give are left out, which changes no value.
template <class L, bool REAL>
[[gnu::always_inline]] inline void dyadic(typename L::F u0, typename L::F u1, typename L::F u2,
                                          const typename L::F (&vr)[3],
                                          const typename L::F (&vi)[3], typename L::F k,
                                          typename L::F ik, typename L::F (&w)[6]) {
  using F = typename L::F;
  const F s = (u0 * u0 + u1 * u1) + u2 * u2;
  const F d = L::sqrt(s);
  const F kd = k * d;
  const F is = L::set(1.0f) / s;
  const F id = is * d;
  const F ix = id * ik;
  const F ix2 = ix * ix;
  F sn, cs;
  sin_cos<L>(kd, sn, cs);
  // g = gr - j hs
  const F gm = id * L::set(INV_FOUR_PI);
  const F gr = cs * gm;
  const F hs = sn * gm;
  // g (1/(kd)^2 + j/(kd)) = fr + j fi
  const F fr = gr * ix2 + hs * ix;
  const F fi = gr * ix - hs * ix2;
  const F tr = ((u0 * vr[0] + u1 * vr[1]) + u2 * vr[2]) * is;
  // p = t u, component by component; then V - p and 3 p - V.
  const F u[3] = {u0, u1, u2};
  if constexpr (REAL) {
    for (int c = 0; c < 3; ++c) {
      const F pr = tr * u[c];
      const F nr = L::set(3.0f) * pr - vr[c];
      const F er = vr[c] - pr;
      w[2 * c] = gr * er + fr * nr;
      w[2 * c + 1] = fi * nr - hs * er;
    }
  } else {
    const F ti = ((u0 * vi[0] + u1 * vi[1]) + u2 * vi[2]) * is;
    for (int c = 0; c < 3; ++c) {
      const F pr = tr * u[c], pi = ti * u[c];
      const F nr = L::set(3.0f) * pr - vr[c], ni = L::set(3.0f) * pi - vi[c];
      const F er = vr[c] - pr, ei = vi[c] - pi;
      w[2 * c] = (gr * er + hs * ei) + (fr * nr - fi * ni);
      w[2 * c + 1] = (gr * ei - hs * er) + (fr * ni + fi * nr);
    }
  }
}

// The products of the sources i .. i + M::W - 1 at the field point P.
template <class M, bool REAL>
[[gnu::always_inline]] inline void source_products(const typename M::F (&P)[3],
                                                   const SourceLanes& s, int i, typename M::F k,
                                                   typename M::F ik, typename M::F (&w)[6]) {
  using F = typename M::F;
  const F vr[3] = {M::load(s.vr[0] + i), M::load(s.vr[1] + i), M::load(s.vr[2] + i)};
  F vi[3];
  if constexpr (!REAL) {
    for (int c = 0; c < 3; ++c) vi[c] = M::load(s.vi[c] + i);
  }
  dyadic<M, REAL>(P[0] - M::load(s.x + i), P[1] - M::load(s.y + i), P[2] - M::load(s.z + i), vr, vi,
                  k, ik, w);
}

// Sources in lanes: SUM_LANES / W vectors of partial sums per component,
// the products taken U vectors at a time where the sources fill them.
template <class L, int U, bool REAL>
void sum(const float* P, const SourceLanes& s, float k, float* partial) {
  using F = typename L::F;
  using M = Multi<L, U>;
  constexpr int W = L::W;
  constexpr int V = SUM_LANES / W;
  static_assert(V * W == SUM_LANES);
  F acc[6][V];
  for (auto& a : acc) {
    for (F& v : a) v = L::set(0.0f);
  }
  int i = 0;
  if constexpr (U > 1) {
    const typename M::F Pm[3] = {M::set(P[0]), M::set(P[1]), M::set(P[2])};
    const typename M::F km = M::set(k), ikm = M::set(1.0f / k);
    for (; i + M::W <= s.n; i += M::W) {
      typename M::F w[6];
      source_products<M, REAL>(Pm, s, i, km, ikm, w);
      for (int u = 0; u < U; ++u) {
        const int v = (i + u * W) % SUM_LANES / W;
        for (int c = 0; c < 6; ++c) acc[c][v] = acc[c][v] + w[c].v[u];
      }
    }
  }
  const F Pl[3] = {L::set(P[0]), L::set(P[1]), L::set(P[2])};
  const F kl = L::set(k), ikl = L::set(1.0f / k);
  for (; i < s.n; i += W) {
    F w[6];
    source_products<L, REAL>(Pl, s, i, kl, ikl, w);
    const int v = i % SUM_LANES / W;
    for (int c = 0; c < 6; ++c) acc[c][v] = acc[c][v] + w[c];
  }
  for (int c = 0; c < 6; ++c) {
    for (int v = 0; v < V; ++v) L::store(partial + c * SUM_LANES + v * W, acc[c][v]);
  }
}

// The values a[j0 .. j0 + W - 1] of an array of m, the last repeated to
// fill the group.
template <class L>
[[gnu::always_inline]] inline typename L::F load_group(const float* a, int j0, int m) {
  float b[L::W];
  for (int l = 0; l < L::W; ++l) b[l] = a[j0 + l < m ? j0 + l : m - 1];
  return L::load(b);
}

// The values of the lanes that hold points, into out[6 j + c].
template <class L>
[[gnu::always_inline]] inline void store_points(const typename L::F (&w)[6], int j0, int m,
                                                float* out) {
  constexpr int W = L::W;
  float o[6][W];
  for (int c = 0; c < 6; ++c) L::store(o[c], w[c]);
  for (int l = 0; l < W && j0 + l < m; ++l) {
    for (int c = 0; c < 6; ++c) out[6 * (j0 + l) + c] = o[c][l];
  }
}

// Field points in lanes, each summing the list in its order.
template <class L, bool REAL>
void fields(const Points& p, const SourceList& s, float k, float* out) {
  using F = typename L::F;
  const F kv = L::set(k), ikv = L::set(1.0f / k);
  for (int j0 = 0; j0 < p.m; j0 += L::W) {
    const F x = load_group<L>(p.x, j0, p.m);
    const F y = load_group<L>(p.y, j0, p.m);
    const F z = load_group<L>(p.z, j0, p.m);
    F acc[6];
    for (F& a : acc) a = L::set(0.0f);
    for (int i = 0; i < s.n; ++i) {
      const float* r = s.pos + 3 * i;
      const float* v = s.mom + 6 * i;
      const F vr[3] = {L::set(v[0]), L::set(v[2]), L::set(v[4])};
      const F vi[3] = {L::set(v[1]), L::set(v[3]), L::set(v[5])};
      F w[6];
      dyadic<L, REAL>(x - L::set(r[0]), y - L::set(r[1]), z - L::set(r[2]), vr, vi, kv, ikv, w);
      for (int c = 0; c < 6; ++c) acc[c] = acc[c] + w[c];
    }
    store_points<L>(acc, j0, p.m, out);
  }
}

// One product per lane: point j with source j.
template <class L>
void pairs(const Points& p, const SourceLanes& s, float k, float* out) {
  using F = typename L::F;
  constexpr int W = L::W;
  for (int j0 = 0; j0 < p.m; j0 += W) {
    auto at = [&](const float* a) { return load_group<L>(a, j0, p.m); };
    F vr[3], vi[3];
    for (int c = 0; c < 3; ++c) {
      vr[c] = at(s.vr[c]);
      vi[c] = at(s.vi[c]);
    }
    F w[6];
    dyadic<L, false>(at(p.x) - at(s.x), at(p.y) - at(s.y), at(p.z) - at(s.z), vr, vi, L::set(k),
                     L::set(1.0f / k), w);
    store_points<L>(w, j0, p.m, out);
  }
}

template <class L>
void sincos(const float* x, int n, float* s, float* c) {
  constexpr int W = L::W;
  for (int j0 = 0; j0 < n; j0 += W) {
    float bs[W], bc[W];
    typename L::F sv, cv;
    sin_cos<L>(load_group<L>(x, j0, n), sv, cv);
    L::store(bs, sv);
    L::store(bc, cv);
    for (int l = 0; l < W && j0 + l < n; ++l) {
      s[j0 + l] = bs[l];
      c[j0 + l] = bc[l];
    }
  }
}

// The kernel of the lane type L, U vectors of it taken at once in the sums.
template <class L, int U>
constexpr Kernel kernel_of() {
  return {{&sum<L, U, false>, &sum<L, U, true>},
          {&fields<Multi<L, U>, false>, &fields<Multi<L, U>, true>},
          &pairs<L>,
          &sincos<L>};
}

}  // namespace field::simd
