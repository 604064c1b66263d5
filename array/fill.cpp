#include "array/fill.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "array/polarized.h"
#include "core/constants.h"
#include "vee/close_in.h"

namespace array {

namespace {

struct KeyHash {
  std::size_t operator()(const PairKey& k) const {
    std::uint64_t a = (std::uint64_t{std::bit_cast<std::uint32_t>(k.dx)} << 32) |
                      std::bit_cast<std::uint32_t>(k.dy);
    std::uint64_t b = (std::uint64_t{std::bit_cast<std::uint32_t>(k.hm)} << 32) |
                      std::bit_cast<std::uint32_t>(k.hn);
    a ^= b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2);
    a ^= a >> 33;
    a *= 0xff51afd7ed558ccdULL;
    a ^= a >> 33;
    return static_cast<std::size_t>(a);
  }
};

// Distinct keys in the order they are first met, and where each key went.
class KeySet {
 public:
  int add(const PairKey& k) {
    auto [it, added] = index_.emplace(k, static_cast<int>(keys_.size()));
    if (added) keys_.push_back(k);
    return it->second;
  }
  const std::vector<PairKey>& keys() const { return keys_; }

 private:
  std::unordered_map<PairKey, int, KeyHash> index_;
  std::vector<PairKey> keys_;
};

// Pair calls of a chunk of keys run whole on one thread.
constexpr int CHUNK = 8;

cplx pair_call(const Element& e, const PairKey& k) { return e.mutual(k.dx, k.dy, k.hm, k.hn); }

// What a key is computed into: the pair call, or the mutual admittances of
// the modes of a polarized patch.
struct MutualCall {
  const Element& e;
  cplx operator()(const PairKey& k) const { return pair_call(e, k); }
};
struct ModesCall {
  const Element& e;
  patch::ModeMutuals operator()(const PairKey& k) const { return e.modes(k.dx, k.dy); }
};

// The call of every key, in chunks on the scheduler's threads; `advance`
// after each chunk.
template <class Call>
auto call_all(const Call& call, const std::vector<PairKey>& keys, core::Scheduler& threads,
              const std::function<void()>& advance = {}) {
  std::vector<decltype(call(PairKey{}))> values(keys.size());
  const int chunks = static_cast<int>((keys.size() + CHUNK - 1) / CHUNK);
  threads.run(chunks, [&](int c) {
    const std::size_t end = std::min(keys.size(), static_cast<std::size_t>(c + 1) * CHUNK);
    for (std::size_t k = static_cast<std::size_t>(c) * CHUNK; k < end; ++k)
      values[k] = call(keys[k]);
    if (advance) advance();
  });
  return values;
}

// True when the canonical form of the offset (dx, dy) is its reverse
// (-dx, -dy): the pair is computed with the roles of its two elements
// exchanged.
bool reversed(const Element& e, float dx, float dy) {
  return !e.mirrors() && (dy < 0.0f || (dy == 0.0f && dx < 0.0f));
}

float plain(float v) { return v == 0.0f ? 0.0f : v; }  // no -0

std::vector<float> heights(const Element& e, const Layout& l) {
  std::vector<float> h(l.size());
  for (int m = 0; m < l.size(); ++m) h[m] = e.model_length(l.positions()[m].z);
  return h;
}

// Grids: the canonical key of every lattice offset that a pair of the grid
// has, the distinct keys, and for each lattice index the key's number (-1
// where no pair has that offset) and whether the key is its reverse.
struct GridKeys {
  KeySet set;
  std::vector<int> of_lattice;
  std::vector<char> reversed;
};

GridKeys grid_keys(const Element& e, const Layout& l) {
  GridKeys g;
  g.of_lattice.assign(l.lattice_offsets(), -1);
  g.reversed.assign(l.lattice_offsets(), 0);
  const int nx = l.nx(), ny = l.ny();
  const float h = e.model_length(l.positions()[0].z);
  for (int di = -(nx - 1); di <= nx - 1; ++di) {
    for (int dj = -(ny - 1); dj <= ny - 1; ++dj) {
      for (int s = -1; s <= 1; ++s) {
        // Is there a row jn with jn + dj on the grid whose shift difference
        // is s?
        bool present = false;
        for (int jn = std::max(0, -dj); jn < std::min(ny, ny - dj) && !present; ++jn) {
          const int jm = jn + dj;
          present = (jm & 1) - (jn & 1) == s;
        }
        if (!present || (di == 0 && dj == 0)) continue;
        const int index = (((di + nx - 1) * (2 * ny - 1)) + (dj + ny - 1)) * 3 + s + 1;
        double dx, dy;
        l.lattice_offset(index, dx, dy);
        const float fx = e.model_length(dx), fy = e.model_length(dy);
        g.of_lattice[index] = g.set.add(canonical(e, fx, fy, h, h));
        g.reversed[index] = reversed(e, fx, fy);
      }
    }
  }
  return g;
}

int tiles(int N) { return (N + TILE - 1) / TILE; }

// Tile t of the upper triangle of tile pairs (bi <= bj), in order.
void tile_of(int T, int t, int& bi, int& bj) {
  bi = 0;
  while (t >= T - bi) {
    t -= T - bi;
    ++bi;
  }
  bj = bi + t;
}

// The canonical key of the pair (m, n), and whether it is the pair's
// reverse.
PairKey key_of(const Element& e, const Layout& l, int m, int n, bool& back) {
  double x, y;
  l.offset(m, n, x, y);
  const float dx = e.model_length(x), dy = e.model_length(y);
  back = reversed(e, dx, dy);
  return canonical(e, dx, dy, e.model_length(l.positions()[m].z),
                   e.model_length(l.positions()[n].z));
}

// The pairs m < n of rows r0 .. r1-1 and columns c0 .. c1-1: their keys
// collected, each distinct key called once, and set(m, n, value, reversed)
// for each.
template <class Call, class Set>
void block_pairs(const Element& e, const Layout& l, int r0, int r1, int c0, int c1,
                 std::atomic<long long>& calls, const Call& call, Set set) {
  KeySet keys;
  std::vector<int> which;
  std::vector<char> backs;
  for (int m = r0; m < r1; ++m) {
    for (int n = std::max(c0, m + 1); n < c1; ++n) {
      bool back = false;
      which.push_back(keys.add(key_of(e, l, m, n, back)));
      backs.push_back(back);
    }
  }
  std::vector<decltype(call(PairKey{}))> values(keys.keys().size());
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = call(keys.keys()[k]);
  calls.fetch_add(static_cast<long long>(values.size()), std::memory_order_relaxed);
  std::size_t at = 0;
  for (int m = r0; m < r1; ++m) {
    for (int n = std::max(c0, m + 1); n < c1; ++n, ++at) set(m, n, values[which[at]], backs[at]);
  }
}

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

[[noreturn]] void no_result(const Element& e, const Layout& l, int m, int n) {
  const bool h = e.heights();
  std::string why = "it is beyond what single precision can integrate";
  if (m == n) {
    why = "its self term is not finite";
  } else if (e.kind() == Kind::VEE) {
    why = "the wires come so close that dipoles this long cannot be integrated (at most " +
          std::to_string(static_cast<int>(mcvee::MAX_CLOSE_IN_WAVELENGTHS)) + " wavelengths)";
  }
  throw FillError(m, n,
                  "elements " + std::to_string(m + 1) + " at " +
                      position_text(l.positions()[m], h) + " and " + std::to_string(n + 1) +
                      " at " + position_text(l.positions()[n], h) + ": no result for the pair, " +
                      why);
}

// Every pair of the layout computed by `call` at its canonical key, each
// key once on a grid and once per tile of a list, on the scheduler's
// threads, with `advance` after each piece of work: put(m, n, value,
// reversed) for every ordered pair m /= n, `reversed` true when the key is
// the reverse of the offset r_m - r_n. Returns the calls made.
template <class Call, class Put>
long long each_pair(const Element& e, const Layout& l, core::Scheduler& threads,
                    const std::function<void()>& advance, const Call& call, const Put& put) {
  const int N = l.size();
  if (l.is_grid()) {
    const GridKeys g = grid_keys(e, l);
    const auto values = call_all(call, g.set.keys(), threads, advance);
    threads.run(N, [&](int m) {
      for (int n = 0; n < N; ++n) {
        if (n == m) continue;
        const int i = l.lattice_index(m, n);
        put(m, n, values[g.of_lattice[i]], g.reversed[i] != 0);
      }
    });
    return static_cast<long long>(g.set.keys().size());
  }
  std::atomic<long long> calls{0};
  const int T = tiles(N);
  threads.run(T * (T + 1) / 2, [&](int t) {
    int bi, bj;
    tile_of(T, t, bi, bj);
    block_pairs(e, l, bi * TILE, std::min(N, (bi + 1) * TILE), bj * TILE,
                std::min(N, (bj + 1) * TILE), calls, call,
                [&](int m, int n, const auto& v, bool back) {
                  put(m, n, v, back);
                  put(n, m, v, !back);
                });
    if (advance) advance();
  });
  return calls;
}

// Why a polarized array's matrix has no part that its pairs alone give.
std::string not_by_pairs(const char* what) {
  return std::string("an array of polarized patches has ") + what +
         ": each entry of its matrix comes from the whole 2N-port of the elements' modes, "
         "reduced through every element's polarization network; form the whole matrix";
}

}  // namespace

PairKey canonical(const Element& e, float dx, float dy, float hm, float hn) {
  if (!e.heights()) hm = hn = 0.0f;
  if (e.mirrors()) {
    dx = std::fabs(dx);
    dy = std::fabs(dy);
    if (hm > hn) std::swap(hm, hn);
  } else if (reversed(e, dx, dy)) {
    dx = -dx;
    dy = -dy;
    std::swap(hm, hn);
  }
  return {plain(dx), plain(dy), plain(hm), plain(hn)};
}

PairKey pair_key(const Element& e, const Layout& l, int m, int n) {
  bool back = false;
  return key_of(e, l, m, n, back);
}

int fill_pieces(const Element& e, const Layout& l) {
  if (l.is_grid()) {
    const int keys = static_cast<int>(grid_keys(e, l).set.keys().size());
    return (keys + CHUNK - 1) / CHUNK;
  }
  const int T = tiles(l.size());
  return T * (T + 1) / 2;
}

std::vector<cplx> fill(const Element& e, const Layout& l, core::Scheduler& threads,
                       const std::function<void()>& advance, FillCount* count) {
  if (e.polarized()) {
    return reduce_modes(fill_modes(e, l, threads, advance, count), l.size(), e.self().real(),
                        e.polarization(), threads.threads());
  }
  const int N = l.size();
  const auto NN = static_cast<std::size_t>(N);
  std::vector<cplx> M(NN * NN);

  const std::vector<float> h = heights(e, l);
  std::vector<cplx> self(NN);
  e.self_terms(h.data(), N, self.data(), threads);
  for (int m = 0; m < N; ++m) M[m * NN + m] = self[m];

  const long long calls = each_pair(e, l, threads, advance, MutualCall{e},
                                    [&](int m, int n, cplx v, bool) { M[m * NN + n] = v; });
  if (count) count->pair_calls = calls;

  for (int m = 0; m < N; ++m) {
    for (int n = m; n < N; ++n) {
      if (!finite(M[m * NN + n])) no_result(e, l, m, n);
    }
  }
  return M;
}

std::vector<cplx> fill_modes(const Element& e, const Layout& l, core::Scheduler& threads,
                             const std::function<void()>& advance, FillCount* count) {
  if (!e.polarized()) {
    throw std::invalid_argument(
        "only a patch of a polarization other than 0 has a 2N-port of "
        "its modes in an array");
  }
  const int N = l.size();
  const std::size_t P = 2 * static_cast<std::size_t>(N);
  std::vector<cplx> Y(P * P);
  // Each mode loaded by G; the two modes of one patch do not react.
  for (std::size_t i = 0; i < P; ++i) Y[i * P + i] = e.self();
  // Block (m, n): the modes at the offset r_m - r_n, or the transpose of
  // those at its reverse (reciprocity), so that Y is exactly symmetric.
  const long long calls = each_pair(e, l, threads, advance, ModesCall{e},
                                    [&](int m, int n, const patch::ModeMutuals& M, bool back) {
                                      for (int a = 0; a < 2; ++a) {
                                        for (int b = 0; b < 2; ++b)
                                          Y[(2 * m + a) * P + 2 * n + b] = back ? M[b][a] : M[a][b];
                                      }
                                    });
  if (count) count->pair_calls = calls;

  for (int m = 0; m < N; ++m) {
    for (int n = m + 1; n < N; ++n) {
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          if (!finite(Y[(2 * m + a) * P + 2 * n + b])) no_result(e, l, m, n);
        }
      }
    }
  }
  return Y;
}

std::vector<cplx> offset_table(const Element& e, const Layout& l, core::Scheduler& threads) {
  if (!l.is_grid()) throw std::invalid_argument("an offset table needs a grid");
  if (e.polarized()) throw std::invalid_argument(not_by_pairs("no table of its offsets"));
  const GridKeys g = grid_keys(e, l);
  const std::vector<cplx> values = call_all(MutualCall{e}, g.set.keys(), threads);
  std::vector<cplx> table(g.of_lattice.size(), cplx(NAN, NAN));
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (g.of_lattice[i] >= 0) table[i] = values[g.of_lattice[i]];
  }
  table[l.lattice_index(0, 0)] = e.self(e.model_length(l.positions()[0].z));
  return table;
}

void fill_block(const Element& e, const Layout& l, int r0, int r1, int c0, int c1, cplx* out,
                core::Scheduler& threads, FillCount* count) {
  if (e.polarized()) throw std::invalid_argument(not_by_pairs("no block of it alone"));
  const int N = l.size();
  r0 = std::clamp(r0, 0, N);
  r1 = std::clamp(r1, r0, N);
  c0 = std::clamp(c0, 0, N);
  c1 = std::clamp(c1, c0, N);
  const auto width = static_cast<std::size_t>(c1 - c0);
  std::atomic<long long> calls{0};
  const std::vector<float> h = heights(e, l);

  // The self terms of the block's diagonal.
  std::vector<int> diagonal;
  std::vector<float> dh;
  for (int m = std::max(r0, c0); m < std::min(r1, c1); ++m) {
    diagonal.push_back(m);
    dh.push_back(h[m]);
  }
  std::vector<cplx> self(diagonal.size());
  e.self_terms(dh.data(), static_cast<int>(dh.size()), self.data(), threads);
  for (std::size_t k = 0; k < diagonal.size(); ++k) {
    out[(diagonal[k] - r0) * width + (diagonal[k] - c0)] = self[k];
  }

  // Every other entry through the pair (min, max) of its two elements, as
  // fill() keys it; the distinct keys of the block computed once each.
  KeySet keys;
  std::vector<int> which(static_cast<std::size_t>(r1 - r0) * width, -1);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      if (r != c)
        which[(r - r0) * width + (c - c0)] =
            keys.add(pair_key(e, l, std::min(r, c), std::max(r, c)));
    }
  }
  const std::vector<PairKey>& distinct = keys.keys();
  const std::vector<cplx> values = call_all(MutualCall{e}, distinct, threads);
  calls = static_cast<long long>(distinct.size());
  for (std::size_t i = 0; i < which.size(); ++i) {
    if (which[i] >= 0) out[i] = values[which[i]];
  }
  if (count) count->pair_calls = calls;
}

}  // namespace array
