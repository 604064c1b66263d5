// The field kernel alone: the literal GREJC then CMTMUL pair by pair, and
// the kernel on every instruction set the CPU has, in both layouts: the
// 404 sources of a whole perimeter (Nint = 101) summed at one field point,
// and a block of field points over a table of 500 elements.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "field/green.h"
#include "field/kernel.h"
#include "patch/kernel.h"

namespace {

using field::CVec;
using field::RVec;

constexpr int PERIMETER = 404;
constexpr float K = 100.6f;  // 4.8 GHz

struct Perimeter {
  std::vector<RVec> R;
  std::vector<CVec> V;
  field::SourceArrays<PERIMETER> lanes;
  field::DyadicSources sources;
  Perimeter() : R(PERIMETER), V(PERIMETER) {
    for (int i = 0; i < PERIMETER; ++i) {
      patch::RPPERM(0.0003f * static_cast<float>(i % 101), 0.03f, 0.04f, R[i], V[i], i / 101 + 1,
                    1.0f);
      lanes.add(R[i], V[i]);
    }
    sources = lanes.sources();
  }
};

const RVec P = {0.06f, 0.01f, 0.0f};

void BM_DyadicLiteral(benchmark::State& state) {
  static Perimeter p;
  std::vector<CVec> W(PERIMETER);
  const bench::EvalClock clock;
  for (auto _ : state) {
    field::CMat G;
    for (int i = 0; i < PERIMETER; ++i) {
      field::GREJC(P, p.R[i], K, G);
      field::CMTMUL(G, p.V[i], W[i]);
    }
    benchmark::DoNotOptimize(W.data());
  }
  clock.report(state, PERIMETER);
}
BENCHMARK(BM_DyadicLiteral)->Unit(benchmark::kMicrosecond);

void sum_at_a_point(benchmark::State& state) {
  static Perimeter p;
  CVec W;
  const bench::EvalClock clock;
  for (auto _ : state) {
    field::dyadic_sum(P, p.sources, K, W);
    benchmark::DoNotOptimize(W);
  }
  clock.report(state, PERIMETER);
}

// 64 field points along a line over a straight dipole's 500 elements.
void points_over_a_table(benchmark::State& state) {
  constexpr int M = 64, N = 500;
  std::vector<RVec> R(M), r(N);
  std::vector<CVec> V(N), W(M);
  for (int j = 0; j < M; ++j) R[j] = {0.004f * static_cast<float>(j) - 0.125f, 0.5f, 0.0f};
  for (int i = 0; i < N; ++i) {
    r[i] = {static_cast<float>(i) / N - 0.5f, 0.0f, 0.0f};
    V[i] = {field::cplx(0.001f, 0.0f), field::cplx(0.0f, 0.0f), field::cplx(0.0f, 0.0f)};
  }
  const bench::EvalClock clock;
  for (auto _ : state) {
    field::dyadic_fields(R.data(), M, r.data(), V.data(), N, 6.283186f, W.data());
    benchmark::DoNotOptimize(W.data());
  }
  clock.report(state, static_cast<double>(M) * N);
}

const bool registered = [] {
  auto us = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
  bench::per_isa("BM_DyadicSum", sum_at_a_point, us);
  bench::per_isa("BM_DyadicFields", points_over_a_table, us);
  return true;
}();

}  // namespace
