#include "array/scan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "array/excitation.h"

namespace array {

namespace {

// Rows of the matrix that the product turns into double precision at a
// time: 4 kB of work space for each element of the array.
constexpr int ROW_BLOCK = 256;

std::size_t at(int d, int N) { return static_cast<std::size_t>(d) * static_cast<std::size_t>(N); }

ScanResult empty_result(int D, int N) {
  ScanResult r;
  r.directions = D;
  r.elements = N;
  r.gamma.resize(at(D, N));
  r.active.resize(at(D, N));
  r.efficiency.resize(static_cast<std::size_t>(D));
  return r;
}

// The waves, Gamma and the active term of direction d from the port
// voltages V and currents I.
void finish(const ScanSetup& s, int d, const zcplx* V, const zcplx* I, ScanResult& r) {
  const int N = r.elements;
  double incident = 0.0, reflected = 0.0;
  for (int m = 0; m < N; ++m) {
    const zcplx R = s.reference[m];
    const double scale = 2.0 * std::sqrt(R.real());
    const zcplx a = (V[m] + R * I[m]) / scale;
    const zcplx b = (V[m] - std::conj(R) * I[m]) / scale;
    r.gamma[at(d, N) + m] = b / a;
    r.active[at(d, N) + m] = s.impedance ? V[m] / I[m] : I[m] / V[m];
    incident += std::norm(a);
    reflected += std::norm(b);
  }
  r.efficiency[d] = 1.0 - reflected / incident;
}

void check(const Layout& l, const ScanSetup& s) {
  const auto N = static_cast<std::size_t>(l.size());
  if (s.weights.size() != N || s.reference.size() != N || s.phi_deg.size() != s.theta_deg.size()) {
    throw std::invalid_argument("the scan's weights, references or directions do not match");
  }
}

}  // namespace

std::vector<zcplx> excitations(const Layout& l, const ScanSetup& s, core::Scheduler& threads) {
  check(l, s);
  const int N = l.size(), D = s.directions();
  std::vector<zcplx> x(at(D, N));
  threads.run(D, [&](int d) {
    steering(l, s.k, s.theta_deg[d], s.phi_deg[d], s.weights.data(), x.data() + at(d, N));
  });
  return x;
}

Product matrix_product(const std::vector<cplx>& M, int N, const DenseAlgebra& algebra) {
  return [&M, N, &algebra](const zcplx* x, zcplx* y, int count) {
    std::vector<zcplx> rows, out;
    for (int r0 = 0; r0 < N; r0 += ROW_BLOCK) {
      const int n = std::min(ROW_BLOCK, N - r0);
      // Rows r0 .. r0 + n - 1 by columns: n x N.
      rows.resize(at(n, N));
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < N; ++c) {
          const cplx v = M[at(r0 + r, N) + c];
          rows[at(c, n) + r] = {v.real(), v.imag()};
        }
      }
      out.resize(at(count, n));
      algebra.multiply(rows.data(), n, N, x, count, out.data());
      for (int k = 0; k < count; ++k) std::copy_n(&out[at(k, n)], n, y + at(k, N) + r0);
    }
  };
}

ScanResult scan_imposed(const Layout& l, const ScanSetup& s, const Product& product,
                        core::Scheduler& threads) {
  const int N = l.size(), D = s.directions();
  const std::vector<zcplx> x = excitations(l, s, threads);
  std::vector<zcplx> y(x.size());
  product(x.data(), y.data(), D);
  ScanResult r = empty_result(D, N);
  threads.run(D, [&](int d) {
    // Dipoles take the currents and answer with voltages; patches the
    // other way round.
    const zcplx* V = (s.impedance ? y : x).data() + at(d, N);
    const zcplx* I = (s.impedance ? x : y).data() + at(d, N);
    finish(s, d, V, I, r);
  });
  return r;
}

ScanResult scan_generators(std::vector<cplx> M, const Layout& l, const ScanSetup& s,
                           const DenseAlgebra& algebra, core::Scheduler& threads) {
  check(l, s);
  const int N = l.size(), D = s.directions();
  if (M.size() != at(N, N)) throw std::invalid_argument("the matrix is not the array's");
  // Z + R (or Y + G) by columns, and D_m.
  std::vector<zcplx> A(at(N, N));
  std::vector<double> root(static_cast<std::size_t>(N));
  std::vector<zcplx> own(static_cast<std::size_t>(N));  // R_m, or G_m = 1 / R_m
  for (int m = 0; m < N; ++m) {
    own[m] = s.impedance ? s.reference[m] : 1.0 / s.reference[m];
    root[m] = std::sqrt(own[m].real());
  }
  threads.run(N, [&](int c) {
    for (int r = 0; r < N; ++r) {
      const cplx v = M[at(r, N) + c];
      A[at(c, N) + r] = {v.real(), v.imag()};
    }
    A[at(c, N) + c] += own[c];
  });
  std::vector<cplx>().swap(M);
  const std::unique_ptr<Factored> lu = algebra.factor(std::move(A), N);

  const std::vector<zcplx> a = excitations(l, s, threads);
  std::vector<zcplx> X(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) X[i] = root[i % N] * a[i];
  lu->solve(X.data(), D);

  ScanResult r = empty_result(D, N);
  threads.run(D, [&](int d) {
    // From Z: I = 2 X and V = 2 D a - R I; from Y: V = 2 X and
    // I = 2 D a - G V.
    std::vector<zcplx> solved(N), driven(N);
    for (int m = 0; m < N; ++m) {
      solved[m] = 2.0 * X[at(d, N) + m];
      driven[m] = 2.0 * root[m] * a[at(d, N) + m] - own[m] * solved[m];
    }
    finish(s, d, s.impedance ? driven.data() : solved.data(),
           s.impedance ? solved.data() : driven.data(), r);
  });
  return r;
}

}  // namespace array
