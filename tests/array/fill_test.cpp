// The matrix of an array against the pair call at an offset: every entry
// is, bit for bit, the pair call at its own offset or at one of the offsets
// that the element's symmetries allow (reciprocity always; the mirrors for
// parallel dipoles and linearly polarized patches), and agrees with the
// pair call at its own offset as closely as those symmetries hold in single
// precision. A grid computes each distinct offset once; the bits do not
// depend on the threads, nor on filling block by block; layouts the models
// cannot hold are refused in words that name the elements. (Polarized
// patches, whose entries are no pair's alone: polarized_test.cpp.)
#include "array/fill.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/array.h"
#include "array/element.h"
#include "array/layout.h"

namespace {

using mc::complex;

std::uint64_t bits(complex z) { return std::bit_cast<std::uint64_t>(z); }

constexpr double LAMBDA = 0.2997925 / 4.8;  // m at 4.8 GHz

mc::Element rect(double p = 0.0) { return mc::RectElement{0.3 * LAMBDA, 0.4 * LAMBDA, 4.8, 11, p}; }
mc::Element square(double p = 0.0) { return mc::SquareElement{0.35 * LAMBDA, 4.8, 12, p}; }
mc::Element disc(double p = 0.0) { return mc::DiscElement{0.2 * LAMBDA, 4.8, 13, p}; }
mc::Element vee(bool ground = false, double tilt = 0.0) {
  return mc::VeeElement{0.5, 0.01, tilt, {0.2997925}, 100, 20, ground};
}

// The offsets onto which the element's symmetries carry (dx, dy, hm, hn).
struct Image {
  double dx, dy, hm, hn;
};
std::vector<Image> images(double dx, double dy, double hm, double hn, bool mirrors) {
  std::vector<Image> v = {{dx, dy, hm, hn}, {-dx, -dy, hn, hm}};
  if (mirrors) {
    for (double sx : {1.0, -1.0}) {
      for (double sy : {1.0, -1.0}) {
        v.push_back({sx * dx, sy * dy, hm, hn});
        v.push_back({sx * dx, sy * dy, hn, hm});
      }
    }
  }
  return v;
}

struct Case {
  const char* name;
  mc::Element element;
  bool mirrors;
  // A grid, or positions (with heights over ground) turned by an angle.
  bool grid;
  mc::Grid g;
  std::vector<mc::Position> positions;
  double orientation_deg;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<mc::Position> scattered(int n, double spacing, double jitter, bool heights,
                                    unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-jitter, jitter);
  std::vector<mc::Position> p;
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  for (int k = 0; k < n; ++k) {
    p.push_back({(k % side) * spacing + u(rng), (k / side) * spacing + u(rng),
                 heights ? 0.3 + 0.1 * (k % 3) : 0.0});
  }
  return p;
}

const Case CASES[] = {
    {"rect grid", rect(), true, true, {4, 3, 0.6 * LAMBDA, 0.7 * LAMBDA, 0.0, 0.0}, {}, 0.0},
    {"square triangular grid",
     square(),
     true,
     true,
     {4, 4, 0.6 * LAMBDA, 0.55 * LAMBDA, 0.3 * LAMBDA, 0.0},
     {},
     0.0},
    {"disc list turned",
     disc(),
     true,
     false,
     {},
     scattered(10, 0.7 * LAMBDA, 0.1 * LAMBDA, false, 3),
     30.0},
    {"disc list",
     disc(),
     true,
     false,
     {},
     scattered(10, 0.6 * LAMBDA, 0.1 * LAMBDA, false, 4),
     0.0},
    {"vee grid", vee(), true, true, {2, 5, 0.8, 0.25}, {}, 0.0},
    {"vee list over ground at three heights",
     vee(true, 20.0),
     true,
     false,
     {},
     scattered(9, 0.7, 0.05, true, 5),
     0.0},
};

class Fill : public testing::TestWithParam<Case> {
 protected:
  mc::Array make() const {
    const Case& c = GetParam();
    if (c.grid) return mc::Array(c.element, c.g);
    const std::vector<double> o(c.positions.size(), c.orientation_deg);
    return mc::Array(c.element, c.positions, o);
  }
};

TEST_P(Fill, EveryEntryIsThePairCallAtItsOffsetOrASymmetricImage) {
  const Case& c = GetParam();
  const mc::Array a = make();
  const mc::Pair pair(c.element);
  const std::vector<complex> M = a.matrix(0, 3);
  const int N = a.size();
  const std::vector<mc::Position>& p = a.positions();
  const double turn = c.orientation_deg * std::numbers::pi / 180.0;
  for (int m = 0; m < N; ++m) {
    EXPECT_EQ(bits(M[m * N + m]), bits(pair.self_term(p[m].z_m))) << m;
    for (int n = 0; n < N; ++n) {
      if (n == m) continue;
      const complex z = M[m * N + n];
      ASSERT_EQ(bits(z), bits(M[n * N + m])) << "not symmetric at " << m << ", " << n;
      // The offset of m from n in the element's frame.
      double dx = p[m].x_m - p[n].x_m, dy = p[m].y_m - p[n].y_m;
      if (c.orientation_deg != 0.0) {
        const double x = dx, y = dy;
        dx = std::cos(turn) * x + std::sin(turn) * y;
        dy = -std::sin(turn) * x + std::cos(turn) * y;
      }
      const complex own = pair.mutual(dx, dy, p[m].z_m, p[n].z_m);
      EXPECT_LE(std::abs(z - own), 1e-5 * std::abs(own)) << m << ", " << n;
      if (c.orientation_deg != 0.0) continue;  // turned offsets are rounded anew
      std::set<std::uint64_t> allowed;
      for (const Image& i : images(dx, dy, p[m].z_m, p[n].z_m, c.mirrors)) {
        allowed.insert(bits(pair.mutual(i.dx, i.dy, i.hm, i.hn)));
      }
      EXPECT_TRUE(allowed.count(bits(z)))
          << "entry " << m << ", " << n << " is " << z << ", the pair call there " << own;
    }
  }
}

TEST_P(Fill, BitsDoNotDependOnThreadsOrBlocks) {
  const mc::Array a = make();
  const int N = a.size();
  const std::vector<complex> one = a.matrix(0, 1);
  const std::vector<complex> many = a.matrix(0, 5);
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(bits(one[i]), bits(many[i])) << i;
  // Blocks across the diagonal, beside it, below it, and one entry.
  const int blocks[][4] = {{0, N, 0, N}, {1, 4, 2, 7}, {N - 3, N, 0, 2}, {2, 3, 2, 3}};
  for (const auto& b : blocks) {
    const std::vector<complex> part = a.block(0, b[0], b[1], b[2], b[3], 2);
    for (int r = b[0]; r < b[1]; ++r) {
      for (int col = b[2]; col < b[3]; ++col) {
        ASSERT_EQ(bits(part[(r - b[0]) * (b[3] - b[2]) + (col - b[2])]), bits(one[r * N + col]))
            << "block entry " << r << ", " << col;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Fill, testing::ValuesIn(CASES), [](const auto& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

// A list of more elements than a tile, so that tiles meet: the same bits
// as the blocks, and as one thread.
TEST(Fill, TilesOfALongListMeet) {
  const int N = array::TILE + 37;
  std::vector<array::Position> p;
  for (int k = 0; k < N; ++k) p.push_back({0.9 * LAMBDA * (k % 20), 0.8 * LAMBDA * (k / 20), 0});
  const array::Layout l = array::Layout::list(p);
  const array::Element e = array::Element::patch(array::Kind::DISC, {0.2f * 625.0f / 100.0f, 0},
                                                 4.8f, 5, 0.0f, 0.00236f);
  core::Scheduler four(4), one(1);
  const std::vector<complex> a = array::fill(e, l, four);
  const std::vector<complex> b = array::fill(e, l, one);
  std::vector<complex> c(static_cast<std::size_t>(N) * N);
  array::fill_block(e, l, 0, N, 0, N, c.data(), four);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(bits(a[i]), bits(b[i])) << i;
    ASSERT_EQ(bits(a[i]), bits(c[i])) << i;
  }
}

// The offset table of a grid holds the matrix: each entry (m, n) at the
// lattice index of its pair, to the bit.
TEST(Fill, TheOffsetTableOfAGridHoldsItsMatrix) {
  const array::Element e =
      array::Element::patch(array::Kind::RECT, {1.9f, 2.5f}, 4.8f, 7, 0.0f, 0.005f);
  const array::Layout l = array::Layout::grid(5, 4, 0.04, 0.045, 0.02, 0.0);
  core::Scheduler threads(3);
  const std::vector<complex> M = array::fill(e, l, threads);
  const std::vector<complex> table = array::offset_table(e, l, threads);
  const int N = l.size();
  for (int m = 0; m < N; ++m) {
    for (int n = 0; n < N; ++n) {
      ASSERT_EQ(bits(M[m * N + n]), bits(table[l.lattice_index(m, n)])) << m << ", " << n;
    }
  }
}

// On a grid at one height, translation leaves (2 nx - 1)(2 ny - 1) offsets,
// one of them the element itself; reciprocity halves the rest, and the
// mirrors of a linearly polarized element leave one in each quadrant:
// nx ny - 1.
TEST(Fill, AGridComputesEachDistinctOffsetOnce) {
  struct Count {
    const char* name;
    array::Element e;
    int nx, ny;
    long long calls;
  };
  const array::Element linear =
      array::Element::patch(array::Kind::SQUARE, {2.2f, 0}, 4.8f, 5, 0.0f, 0.0022f);
  const array::Element circular =
      array::Element::patch(array::Kind::SQUARE, {2.2f, 0}, 4.8f, 5, 1.0f, 0.0022f);
  const array::Element dipole = array::Element::vee(0.5f, 0.005f, 0.0f, 0.2997925f, 20, 10, false);
  const Count counts[] = {
      {"linear 5 x 4", linear, 5, 4, 5 * 4 - 1},
      {"circular 5 x 4", circular, 5, 4, (9 * 7 - 1) / 2},
      {"circular 1 x 6", circular, 1, 6, (1 * 11 - 1) / 2},
      {"dipoles 3 x 6", dipole, 3, 6, 3 * 6 - 1},
  };
  for (const Count& c : counts) {
    const double spacing = c.e.impedance() ? 0.7 : 0.04;
    const array::Layout l = array::Layout::grid(c.nx, c.ny, spacing, spacing, 0.0, 0.0);
    core::Scheduler threads(2);
    array::FillCount count;
    array::fill(c.e, l, threads, {}, &count);
    EXPECT_EQ(count.pair_calls, c.calls) << c.name;
  }
}

// What the pair models do not hold is refused, in words that name it.
TEST(Fill, LayoutsTheModelsCannotHoldAreRefused) {
  struct Refusal {
    const char* name;
    std::function<void()> build;
    const char* words;
  };
  const double L = 0.3 * LAMBDA, W = 0.4 * LAMBDA;
  const Refusal refusals[] = {
      {"patches closer than their width",
       [&] {
         mc::Array(rect(), mc::Grid{3, 2, 1.2 * L, 0.99 * W});
       },
       "elements 1 at (0, 0) m and 4 at (0, 0.0247"},
      {"the touching pair of a list named",
       [&] {
         mc::Array(disc(), std::vector<mc::Position>{
                               {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.0 + 0.39 * LAMBDA, 0.001, 0}});
       },
       "elements 2 at (1, 0) m and 4 at ("},
      {"dipoles whose wires meet",
       [&] {
         mc::Array(vee(), std::vector<mc::Position>{{0, 0, 0}, {0.3, 0.005, 0}});
       },
       "touch or overlap"},
      {"mixed orientations",
       [&] {
         mc::Array(square(), std::vector<mc::Position>{{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}},
                   {0.0, 0.0, 90.0});
       },
       "elements 1 and 3 are turned by 0 and 90 degrees"},
      {"free-space dipoles at two heights",
       [&] {
         mc::Array(vee(), std::vector<mc::Position>{{0, 0, 0.2}, {0, 1, 0.3}});
       },
       "in free space the dipoles stand at one height"},
      {"patches off their plane",
       [&] {
         mc::Array(rect(), std::vector<mc::Position>{{0, 0, 0.01}, {0.1, 0, 0.01}});
       },
       "take no height"},
      {"a dipole reaching the ground",
       [&] {
         mc::Array(vee(true), std::vector<mc::Position>{{0, 0, 0.5}, {0, 1, 0.0}});
       },
       "dipole 2 reaches z = 0"},
      {"a grid of no elements",
       [&] {
         mc::Array(rect(), mc::Grid{0, 3, 0.1, 0.1});
       },
       "at least one element"},
      {"a grid beyond its table of offsets",
       [&] {
         mc::Array(rect(), mc::Grid{40000, 40000, 0.1, 0.1});
       },
       "more than a grid of"},
      {"a position that is not finite",
       [&] {
         mc::Array(rect(), std::vector<mc::Position>{{0, 0, 0}, {INFINITY, 0, 0}});
       },
       "position of element 2"},
  };
  for (const Refusal& r : refusals) {
    try {
      r.build();
      ADD_FAILURE() << r.name << ": not refused";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(r.words), std::string::npos)
          << r.name << ": " << e.what();
    }
  }
}

}  // namespace
