#include "array/layout.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace array {

namespace {

bool odd(int j) { return (j & 1) != 0; }

std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

Layout Layout::grid(int nx, int ny, double dx, double dy, double row_offset, double z) {
  Layout l;
  l.nx_ = nx;
  l.ny_ = ny;
  l.dx_ = dx;
  l.dy_ = dy;
  l.row_offset_ = row_offset;
  l.positions_.reserve(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      l.positions_.push_back({i * dx + (odd(j) ? row_offset : 0.0), j * dy, z});
    }
  }
  l.frame_ = l.positions_;
  return l;
}

Layout Layout::list(std::vector<Position> positions, double orientation) {
  Layout l;
  l.positions_ = std::move(positions);
  l.orientation_ = orientation;
  l.frame_ = l.positions_;
  if (orientation != 0.0) {
    // The pair models put the element's axis along x: turn the array back.
    const double c = std::cos(orientation), s = std::sin(orientation);
    for (Position& p : l.frame_) {
      const double x = p.x, y = p.y;
      p.x = c * x + s * y;
      p.y = -s * x + c * y;
    }
  }
  return l;
}

void Layout::offset(int m, int n, double& dx, double& dy) const {
  if (is_grid()) {
    lattice_offset(lattice_index(m, n), dx, dy);
    return;
  }
  dx = frame_[m].x - frame_[n].x;
  dy = frame_[m].y - frame_[n].y;
}

// Index ((di + nx - 1) (2 ny - 1) + dj + ny - 1) 3 + s + 1, where s is the
// difference of the two rows' shifts (-1, 0 or 1).
int Layout::lattice_index(int m, int n) const {
  const int im = m % nx_, jm = m / nx_, in = n % nx_, jn = n / nx_;
  const int s = (odd(jm) ? 1 : 0) - (odd(jn) ? 1 : 0);
  return (((im - in + nx_ - 1) * (2 * ny_ - 1)) + (jm - jn + ny_ - 1)) * 3 + s + 1;
}

bool Layout::lattice_offset(int index, double& dx, double& dy) const {
  const int s = index % 3 - 1;
  const int dj = (index / 3) % (2 * ny_ - 1) - (ny_ - 1);
  const int di = (index / 3) / (2 * ny_ - 1) - (nx_ - 1);
  // An even row difference leaves the shifts equal; an odd one differs by
  // one shift.
  if (odd(dj) == (s == 0)) return false;
  // Written so that the opposite offset is the exact negative.
  dx = di * dx_ + s * row_offset_;
  dy = dj * dy_;
  return true;
}

std::string position_text(const Position& p, bool with_height) {
  std::string t(1, '(');
  t += number(p.x);
  t += ", ";
  t += number(p.y);
  if (with_height) {
    t += ", ";
    t += number(p.z);
  }
  return t + ") m";
}

namespace {

// The elements in square cells of the reach's size, so that elements that
// may touch lie in the same or a neighbouring cell. Without a usable size
// (a position that is not finite, a reach of 0) there are no cells.
struct Cells {
  bool hashed = false;
  std::unordered_map<long long, std::vector<int>> members;
  std::vector<long long> cx, cy;
  static long long key(long long x, long long y) { return x * 4000000007LL + y; }
};

Cells cells_of(const Layout& l, double reach) {
  const int N = l.size();
  double cell = reach;
  for (const Position& p : l.positions()) {
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) cell = 0.0;
  }
  auto cell_of = [&](double v) {
    const double c = std::floor(v / cell);
    // Far beyond any cell count: one cell (the test is exact anyway).
    return std::fabs(c) < 1e9 ? static_cast<long long>(c) : 0LL;
  };
  Cells c;
  c.hashed = cell > 0.0 && std::isfinite(cell);
  c.cx.resize(N);
  c.cy.resize(N);
  for (int m = 0; m < N; ++m) {
    double x = 0.0, y = 0.0;
    if (c.hashed) {
      l.offset(m, 0, x, y);
      c.cx[m] = cell_of(x);
      c.cy[m] = cell_of(y);
      c.members[Cells::key(c.cx[m], c.cy[m])].push_back(m);
    }
  }
  return c;
}

constexpr int NONE = std::numeric_limits<int>::max();

// The lowest-numbered element after m that touches it, or NONE.
template <class Touching>
int first_touching(int m, int N, const Cells& c, Touching&& touching) {
  int first = NONE;
  if (c.hashed) {
    for (long long ox = -1; ox <= 1; ++ox) {
      for (long long oy = -1; oy <= 1; ++oy) {
        auto it = c.members.find(Cells::key(c.cx[m] + ox, c.cy[m] + oy));
        if (it == c.members.end()) continue;
        for (int n : it->second) {
          if (n > m && n < first && touching(m, n)) first = n;
        }
      }
    }
  } else {
    for (int n = m + 1; n < N && first == NONE; ++n) {
      if (touching(m, n)) first = n;
    }
  }
  return first;
}

}  // namespace

void check_apart(const Element& e, const Layout& l) {
  const int N = l.size();
  const Cells cells = cells_of(l, e.reach());
  const bool heights = e.heights();
  auto touching = [&](int m, int n) {
    double dx, dy;
    l.offset(m, n, dx, dy);
    const Position& pm = l.positions()[m];
    const Position& pn = l.positions()[n];
    return e.touch(e.model_length(dx), e.model_length(dy), e.model_length(pm.z),
                   e.model_length(pn.z));
  };
  for (int m = 0; m < N; ++m) {
    const int first = first_touching(m, N, cells, touching);
    if (first != NONE) {
      throw LayoutError(m, first,
                        "elements " + std::to_string(m + 1) + " at " +
                            position_text(l.positions()[m], heights) + " and " +
                            std::to_string(first + 1) + " at " +
                            position_text(l.positions()[first], heights) + " touch or overlap");
    }
  }
}

}  // namespace array
