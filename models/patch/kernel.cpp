// Patch kernel: two-port reduction, Simpson/trapezoid integration, table
// interpolation and the rectangular perimeter current.
//
// The kernel does physics only and knows nothing of streams: a call it cannot
// honour (too many components or samples, too many interpolation points) is
// refused with std::invalid_argument, which the program frame reports.
#include "patch/kernel.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/constants.h"

namespace patch {

namespace {

// Largest component count of one CSIMPA integration.
constexpr int CSIMPA_MAX_K = 20;
// Interpolation points ALINP can take.
constexpr int ALINP_MAX_M = 5;

}  // namespace

// Y is stored by columns: Y[1] is Y21 and Y[2] is Y12. YIN is the admittance at port 1 with YL
// across port 2, and the reflection is taken against YG.
void YRES(const Y2x2& Y, cplx YG, cplx YL, float& GMAG, float& GANG, float& CPLDB, float& TPH,
          cplx& YIN) {
  const cplx Y11 = Y[0], Y21 = Y[1], Y12 = Y[2], Y22 = Y[3];
  YIN = Y11 - (Y21 * Y12) / (Y22 + YL);
  const cplx gamma = (YG - YIN) / (YG + YIN);
  GMAG = std::sqrt(gamma.real() * gamma.real() + gamma.imag() * gamma.imag());
  GANG = std::atan2(gamma.imag(), gamma.real()) * core::RAD_TO_DEG;
  const cplx D = (YG + Y11) * (YL + Y22) - Y21 * Y12;
  const cplx T = -(Y12 * YG) / D;
  TPH = std::atan2(T.imag(), T.real()) * core::RAD_TO_DEG;
  const cplx q = T / YG;
  const float q2 = q.real() * q.real() + q.imag() * q.imag();
  // 4.342945 is 10 / ln 10, which turns the natural log of a power ratio into dB: a ratio of 0.01
  // gives -20. With Y12 = 0 the log is minus infinity, so callers must expect a coupling that is
  // not finite.
  CPLDB = 4.342945f * std::log(4.0f * YG.real() * YL.real() * q2);
}

// An odd N takes Simpson's rule (m = 2), an even N the trapezoid rule (m = 1). The loop also adds
// the last sample with an inner weight, so the result subtracts it once: N = 5 ends with weights
// 1, 4, 2, 4, 1 times h / 3. A single sample gives zero.
cplx CSIMP(const cplx* F, int N, float h) {
  const int m = 2 - ((N + 1) % 2);
  cplx S[2] = {cplx(0.0f, 0.0f), cplx(0.0f, 0.0f)};
  // 1-based: i = 1, 1 + m, ... while i <= N - 1; Sj += F(i + j).
  for (int i = 1; i <= N - 1; i += m) {
    for (int j = 1; j <= m; ++j) S[j - 1] += F[i + j - 1];
  }
  if (N < 1) return cplx(0.0f, 0.0f);
  if (m == 2) {
    return (h / 3.0f) * (F[0] + 4.0f * S[0] + 2.0f * S[1] - F[N - 1]);
  }
  return (h / 2.0f) * (F[0] + 2.0f * S[0] - F[N - 1]);
}

// The weight CSIMP gives sample j, counted from 1, for callers that fold it into each term: N = 4
// gives 1, 2, 2, 1 times h / 2. The two must change together.
float simpson_weight(int j, int N, float h) {
  if (N < 2) return 0.0f;
  const bool end = j == 1 || j == N;
  if (N % 2 == 1) return (end ? 1.0f : j % 2 == 0 ? 4.0f : 2.0f) * (h / 3.0f);
  return (end ? 1.0f : 2.0f) * (h / 2.0f);
}

namespace {

// One integration in progress of CSIMPA, per thread so that separations can
// be computed side by side.
struct CsimpaState {
  bool active = false;
  int K = 0;
  int N = 0;
  int taken = 0;
  int phase = 1;
  int m = 2;
  cplx first[CSIMPA_MAX_K];
  cplx sum[CSIMPA_MAX_K][2];
};

// One state per thread means that a thread can run only one integration at a time; a new start
// discards an unfinished one.
thread_local CsimpaState csimpa;

}  // namespace

// Call once per sample, in order. The first call passes K as minus the component count and already
// carries sample 1; K comes back positive and must be passed on unchanged. Res is written only on
// the Nth call.
void CSIMPA(const cplx* F, int N, int& K, float h, cplx* Res) {
  CsimpaState& st = csimpa;
  if (K < 0) {
    if (-K > CSIMPA_MAX_K) {
      throw std::invalid_argument("CSIMPA: an integration of " + std::to_string(-K) +
                                  " components was asked for; at most " +
                                  std::to_string(CSIMPA_MAX_K) + " are supported");
    }
    if (N < 1) {
      throw std::invalid_argument("CSIMPA: an integration of " + std::to_string(N) +
                                  " samples was asked for");
    }
    K = -K;
    for (int c = 0; c < K; ++c) {
      st.sum[c][0] = cplx(0.0f, 0.0f);
      st.sum[c][1] = cplx(0.0f, 0.0f);
    }
    st.active = true;
    st.K = K;
    st.N = N;
    st.taken = 0;
    st.phase = 1;
    st.m = 2 - ((N + 1) % 2);
  } else if (!st.active) {
    throw std::invalid_argument(
        "CSIMPA: a sample arrived with no integration in progress (more "
        "samples than the " +
        std::to_string(st.N) + " asked for, or no start)");
  } else if (K != st.K || N != st.N) {
    throw std::invalid_argument("CSIMPA: a sample of " + std::to_string(K) + " components out of " +
                                std::to_string(N) + " arrived in an integration of " +
                                std::to_string(st.K) + " components out of " +
                                std::to_string(st.N));
  }

  st.taken += 1;
  if (st.taken == 1) {
    for (int c = 0; c < st.K; ++c) st.first[c] = F[c];
  } else {
    for (int c = 0; c < st.K; ++c) st.sum[c][st.phase - 1] += F[c];
    // With m = 2 the phase alternates 1, 2, 1, 2, sending samples to the weight 4 and weight 2
    // sums; with m = 1 it stays at 1.
    st.phase = (st.phase % st.m) + 1;
  }

  if (st.taken == st.N) {
    for (int c = 0; c < st.K; ++c) {
      if (st.m == 2) {
        Res[c] = (h / 3.0f) * (st.first[c] + 4.0f * st.sum[c][0] + 2.0f * st.sum[c][1] - F[c]);
      } else {
        Res[c] = (h / 2.0f) * (st.first[c] + 2.0f * st.sum[c][0] - F[c]);
      }
    }
    st.active = false;
  }
}

// Lagrange interpolation through M neighbouring rows starting at k0. Outside the table the end
// window is used, so the value is extrapolated, not clamped.
float ALINP(float x, const float* X, const float* Yt, int N, int M) {
  if (M > ALINP_MAX_M) {
    throw std::invalid_argument("ALINP: interpolation through " + std::to_string(M) +
                                " points was asked for; "
                                "at most " +
                                std::to_string(ALINP_MAX_M) + " are supported");
  }
  if (M < 2 || N < M) {
    throw std::invalid_argument("ALINP: interpolation through " + std::to_string(M) +
                                " points of a table of " + std::to_string(N) +
                                " needs at least 2 points and no more than the table holds");
  }
  // 1-based views of the table.
  auto XA = [X](int i) { return X[i - 1]; };
  const int h = M / 2;
  // The sign lets one set of comparisons serve both rising and falling tables.
  const float s = (XA(N) < XA(1)) ? -1.0f : 1.0f;

  int k0 = 0;
  if (s * (x - XA(h)) < 0.0f) {
    k0 = 0;
  } else if (s * (x - XA(N - h)) > 0.0f) {
    k0 = N - M;
  } else {
    k0 = N - 2 * h - 1;
    // Stops at the first row beyond x, and the window starts h rows before it. With M = 3 and rows
    // 0.06, 0.07, 0.08, 0.09, 0.10, x = 0.085 stops at i = 4, so k0 = 2 and the window is 0.08 to
    // 0.10.
    for (int i = h + 1; i <= N - h; ++i) {
      k0 = i - h - 1;
      if (s * (x - XA(i)) < 0.0f) break;
    }
    // A two-point table scanned from its only point has no window below it.
    if (k0 < 0) k0 = 0;
  }

  float xw[ALINP_MAX_M];
  float yw[ALINP_MAX_M];
  for (int j = 0; j < M; ++j) {
    xw[j] = X[k0 + j];
    yw[j] = Yt[k0 + j];
  }
  float sum = 0.0f;
  for (int j = 0; j < M; ++j) {
    float prod = 1.0f;
    for (int l = 0; l < M; ++l) {
      if (l == j) continue;
      // Two equal abscissas in the window would divide by zero, so table rows must be distinct.
      prod = prod * ((x - xw[l]) / (xw[j] - xw[l]));
    }
    sum += yw[j] * prod;
  }
  return sum;
}

void RPPERM(float t, float a, float b, RVec& R, CVec& V, int k, float p) {
  perimeter_current(t, a, b, R, V, k, p);
}

void check_points(const char* who, int Nint) {
  // The rim step divides by Nint - 1, hence at least 2; sample arrays hold MAX_POINTS, hence the
  // upper limit.
  if (Nint < 2 || Nint > MAX_POINTS) {
    throw std::invalid_argument(std::string(who) + ": " + std::to_string(Nint) +
                                " points per integral were asked for; 2 to " +
                                std::to_string(MAX_POINTS) + " are supported");
  }
}

float conductance_from_rt(float Rt) { return 1.0f / ((Rt / 2.0f) * (Rt / 2.0f)); }

std::string table_self_term_problem(const char* ratio_name, float ratio, float Rt,
                                    const char* range) {
  const float G = conductance_from_rt(Rt);
  // Rt needs its own sign test because squaring hides a negative extrapolated value. A huge Rt
  // overflows the square and gives G = 0, which the last test rejects.
  if (Rt > 0.0f && std::isfinite(Rt) && std::isfinite(G) && G > 0.0f) return "";
  char msg[240];
  std::snprintf(msg, sizeof msg,
                "%s = %.4g lies where the self-conductance table (%s %s) gives Rt = %.4g: "
                "no usable self conductance",
                ratio_name, static_cast<double>(ratio), ratio_name, range, static_cast<double>(Rt));
  return msg;
}

}  // namespace patch
