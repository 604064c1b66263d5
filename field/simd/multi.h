// U vectors of a lane type taken as one: every operation is issued for all
// U at once, so that the independent chains of U groups of lanes are
// interleaved in the instruction stream.
#pragma once

namespace field::simd {

// Widens a lane type L to U groups that can be used like one wider lane type. Multi offers the
// static operations of L and runs them group by group, while Pack holds the U values and supplies
// the operators between them. Group u covers the lanes from u * L::W on, so lanes keep the order
// of the floats in memory.
template <class T, int U>
struct Pack {
  T v[U];

// T need not have all these operators: a friend's body is instantiated only when used, so a Pack
// of float vectors compiles without &.
#define MC_PACK_OP(op)                                                           \
  [[gnu::always_inline]] friend Pack operator op(const Pack& a, const Pack& b) { \
    Pack r;                                                                      \
    for (int u = 0; u < U; ++u) r.v[u] = a.v[u] op b.v[u];                       \
    return r;                                                                    \
  }
  MC_PACK_OP(+)
  MC_PACK_OP(-)
  MC_PACK_OP(*)
  MC_PACK_OP(/)
  MC_PACK_OP(&)
  MC_PACK_OP(|)
  MC_PACK_OP(^)
#undef MC_PACK_OP
};

template <class L, int U>
struct Multi {
  using F = Pack<typename L::F, U>;
  using I = Pack<typename L::I, U>;
  using D = Pack<typename L::D, U>;
  static constexpr int W = U * L::W;

  template <class T, class Op>
  [[gnu::always_inline]] static T each(Op op) {
    // Left uninitialised because the loop fills every group.
    T r;
    for (int u = 0; u < U; ++u) r.v[u] = op(u);
    return r;
  }
  static F set(float x) {
    return each<F>([&](int) { return L::set(x); });
  }
  static F load(const float* p) {
    // With U = 2 and L::W = 4, group 1 loads from p + 4, so p must have 8 readable floats.
    return each<F>([&](int u) { return L::load(p + u * L::W); });
  }
  static void store(float* p, const F& x) {
    for (int u = 0; u < U; ++u) L::store(p + u * L::W, x.v[u]);
  }
  static F sqrt(const F& x) {
    return each<F>([&](int u) { return L::sqrt(x.v[u]); });
  }
  static I bits(const F& x) {
    return each<I>([&](int u) { return L::bits(x.v[u]); });
  }
  static F from_bits(const I& x) {
    return each<F>([&](int u) { return L::from_bits(x.v[u]); });
  }
  static I iset(int x) {
    return each<I>([&](int) { return L::iset(x); });
  }
  static I andnot(const I& a, const I& b) {
    return each<I>([&](int u) { return L::andnot(a.v[u], b.v[u]); });
  }
  static I shl30(const I& x) {
    return each<I>([&](int u) { return L::shl30(x.v[u]); });
  }
  static D dset(double x) {
    return each<D>([&](int) { return L::dset(x); });
  }
  static D widen(const F& x) {
    return each<D>([&](int u) { return L::widen(x.v[u]); });
  }
  static F narrow(const D& x) {
    return each<F>([&](int u) { return L::narrow(x.v[u]); });
  }
  static bool all_fast(const F& x) {
    bool all = true;
    // One slow lane makes the whole pack slow, and the groups after it are not tested.
    for (int u = 0; u < U; ++u) all = all && L::all_fast(x.v[u]);
    return all;
  }
};

}  // namespace field::simd
