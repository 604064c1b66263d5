// Pattern curves on a polar chart: a level in dB against angle, mapped to a
// radius on one of three scales and drawn smooth (APPLP) or straight (APATQ).

#include <array>
#include <cmath>
#include <string>

#include "core/constants.h"
#include "io/io.h"
#include "plot/device.h"
#include "plot/polar.h"

namespace plot {

namespace {

// Node arrays: 1441 nodes and the two that close a curve.
constexpr int MAX_NODES = 1441;
std::array<float, MAX_NODES + 2> node_angle;
std::array<float, MAX_NODES + 2> node_radius;

// Radius fraction of level p against the reference: IT 2 power ratio, 3
// field ratio, anything else the 40 dB scale from centre (0) to rim (1).
float radius_fraction(float p, int IT, float PMAX) {
  if (IT == 2) return std::pow(10.0f, (p - PMAX) / 10.0f);
  if (IT == 3) return std::pow(10.0f, (p - PMAX) / 20.0f);
  return std::fmax(p - PMAX, -40.0f) / 40.0f + 1.0f;
}

struct PagePoint {
  float x, y;
};

PagePoint page_point(float r, float RAD, float XC, float YC, float deg, float TH0) {
  const float a = (deg + TH0) * core::DEG_TO_RAD;
  return {XC + r * RAD * std::cos(a), YC + r * RAD * std::sin(a)};
}

void check_spacing(const char* who, float TH1, float TH2, float step) {
  if (!std::isfinite(step) || step == 0.0f || std::fabs(step) > 360.0f) {
    throw io::Error(std::string(who) + ": sample spacing " + io::free_real(step) +
                    " degrees cannot step from " + io::free_real(TH1) + " to " +
                    io::free_real(TH2));
  }
}

// Count of a sweep, trunc((TH2 - TH1) / step + 1.4), checked before it is
// turned into an integer.
int sweep_count(const char* who, float TH1, float TH2, float step) {
  check_spacing(who, TH1, TH2, step);
  const float v = (TH2 - TH1) / step + 1.4f;
  if (!std::isfinite(v) || v > 1.0e9f) {
    throw io::Error(std::string(who) + ": " + io::free_real(TH1) + " to " + io::free_real(TH2) +
                    " degrees in steps of " + io::free_real(step) + " gives too many points");
  }
  return v < 1.0f ? 0 : static_cast<int>(v);
}

void need_samples(const char* who, std::size_t needed, std::size_t held) {
  if (needed > held) {
    throw io::Error(std::string(who) + ": the sweep needs " + std::to_string(needed) +
                    " pattern samples, " + std::to_string(held) + " given");
  }
}

}  // namespace

float RELA(float A, float B) {
  if ((A < 0.0f && B > 0.0f) || (A > 0.0f && B < 0.0f)) {
    if (A < 0.0f) {
      A += 360.0f;
    } else {
      B += 360.0f;
    }
  }
  float D = A - B;
  if (D > 180.0f) D -= 360.0f;
  if (D < -180.0f) D += 360.0f;
  return D;
}

float ALGIP(float X, const float* XA, const float* YA, int N) {
  float sum = 0.0f;
  for (int i = 0; i < N; ++i) {
    float term = YA[i];
    for (int j = 0; j < N; ++j) {
      if (j == i) continue;
      if (XA[i] == XA[j]) {
        throw io::Error("pattern interpolation: two points at the same angle " +
                        io::free_real(XA[i]) + " degrees");
      }
      term = term * (X - XA[j]) / (XA[i] - XA[j]);
    }
    sum += term;
  }
  return sum;
}

namespace {

// Where the nodes of a smooth curve lie: every NSKIP-th sample, H degrees
// apart, N of them.
struct NodeSpacing {
  float H;
  int NSKIP;
  int N;
};

NodeSpacing node_spacing(float TH1, float TH2, float DTH, std::size_t samples, bool patterned) {
  check_spacing("APPLP", TH1, TH2, DTH);
  // Nodes at least one degree apart for a dashed line, so that the dashes
  // have room; a decreasing sweep keeps its direction.
  float H = DTH;
  if (patterned && std::fabs(H) < 1.0f) H = std::copysign(1.0f, DTH);
  const float skip = H / DTH + 0.1f;
  if (!(skip <= 1.0e6f)) {
    throw io::Error("APPLP: sample spacing " + io::free_real(DTH) +
                    " degrees is too fine for one-degree nodes");
  }
  const int NSKIP = static_cast<int>(skip);  // 1 or more: |H| >= |DTH|
  const int N = sweep_count("APPLP", TH1, TH2, H);
  if (N > MAX_NODES) {
    throw io::Error("APPLP: " + std::to_string(N) + " pattern nodes, at most " +
                    std::to_string(MAX_NODES));
  }
  if (N < 2) {
    throw io::Error("APPLP: " + io::free_real(TH1) + " to " + io::free_real(TH2) +
                    " degrees gives " + std::to_string(N) +
                    " pattern node(s), at least 2 are needed");
  }
  need_samples("APPLP", static_cast<std::size_t>(N - 1) * static_cast<std::size_t>(NSKIP) + 1,
               samples);
  return {H, NSKIP, N};
}

// Fills the node arrays, with the two nodes that close a curve going all
// the way round. Returns whether it closes; last_node is the count of
// nodes the interpolation may use.
bool fill_nodes(const NodeSpacing& s, float TH1, float TH2, std::span<const float> P, int IT,
                float PMAX, int& last_node) {
  const int N = s.N;
  for (int I = 1; I <= N; ++I) {
    node_angle[I - 1] = TH1 + static_cast<float>(I - 1) * s.H;
    node_radius[I - 1] = radius_fraction(P[static_cast<std::size_t>((I - 1) * s.NSKIP)], IT, PMAX);
  }
  const float D = RELA(TH2, TH1);
  const bool closed = std::fabs(D) <= std::fabs(1.2f * s.H);
  last_node = N;
  if (closed) {
    node_angle[N] = node_angle[N - 1] + s.H;
    node_radius[N] = node_radius[0];
    node_angle[N + 1] = node_angle[N - 1] + 2.0f * s.H;
    node_radius[N + 1] = node_radius[1];
    last_node = N + 2;
  }
  return closed;
}

// The nodes I-1 .. I+2 that exist into xa, ya; before node 1 of a closed
// curve, node N at its own angle. Returns how many.
int node_window(int I, int N, bool closed, int last_node, float* xa, float* ya) {
  int n = 0;
  for (int J = I - 1; J <= I + 2; ++J) {
    int node = J;
    if (J < 1) {
      if (!closed) continue;
      node = N;
    }
    if (node > last_node) continue;
    xa[n] = node_angle[node - 1];
    ya[n] = node_radius[node - 1];
    ++n;
  }
  return n;
}

// The curve through the nodes, interpolated by cubics through four
// neighbouring nodes, the pen up at its end.
void draw_nodes(const NodeSpacing& s, bool closed, int last_node, float TH1, int NPAT, float RAD,
                float XC, float YC, float TH0) {
  int NSUB = static_cast<int>(std::fabs(s.H) / 0.5f + 0.1f);
  if (NPAT > 1) NSUB /= 2;
  if (NSUB < 1) NSUB = 1;
  // Half a degree (solid) or one degree (dashed) on regular grids; an
  // interval that is not a whole number of those is cut into NSUB equal
  // steps, so the drawn angles stay on the nodes.
  const float step = s.H / static_cast<float>(NSUB);

  const PagePoint S = page_point(node_radius[0], RAD, XC, YC, TH1, TH0);
  const int NT = closed ? s.N + 1 : s.N;
  float theta = TH1;
  bool first = true;
  PagePoint last = S;
  float xa[4], ya[4];
  for (int I = 1; I <= NT - 1; ++I) {
    const int n = node_window(I, s.N, closed, last_node, xa, ya);
    for (int k = 1; k <= NSUB; ++k) {
      theta += step;
      const float r = ALGIP(theta, xa, ya, n);
      last = page_point(r, RAD, XC, YC, theta, TH0);
      MOVEPP(first ? -1 : 1, last.x, last.y, NPAT);
      first = false;
    }
  }
  if (closed) MOVEPP(1, S.x, S.y, NPAT);
  MOVEAP(-1, last.x, last.y);
}

}  // namespace

void APPLP(float TH1, float TH2, float DTH, std::span<const float> P, int IT, float PMAX, int NPAT,
           float RAD, float XC, float YC, float TH0) {
  const NodeSpacing s = node_spacing(TH1, TH2, DTH, P.size(), NPAT > 1);
  int last_node = 0;
  const bool closed = fill_nodes(s, TH1, TH2, P, IT, PMAX, last_node);
  draw_nodes(s, closed, last_node, TH1, NPAT, RAD, XC, YC, TH0);
}

void APATQ(float TH1, float TH2, float DTH, std::span<const float> P, int IT, float PMAX, int NPAT,
           float RAD, float XC, float YC, float TH0) {
  const int N = sweep_count("APATQ", TH1, TH2, DTH);
  if (N < 1) {
    throw io::Error("APATQ: " + io::free_real(TH1) + " to " + io::free_real(TH2) +
                    " degrees in steps of " + io::free_real(DTH) + " gives no pattern sample");
  }
  need_samples("APATQ", static_cast<std::size_t>(N), P.size());
  PagePoint last{};
  for (int I = 1; I <= N; ++I) {
    const float deg = TH1 + static_cast<float>(I - 1) * DTH;
    last = page_point(radius_fraction(P[static_cast<std::size_t>(I - 1)], IT, PMAX), RAD, XC, YC,
                      deg, TH0);
    MOVEPP(I == 1 ? -1 : 1, last.x, last.y, NPAT);
  }
  // A decreasing sweep that goes all the way round closes as well.
  if (std::fabs(RELA(TH2, TH1)) <= std::fabs(1.2f * DTH)) {
    last = page_point(radius_fraction(P[0], IT, PMAX), RAD, XC, YC, TH1, TH0);
    MOVEPP(1, last.x, last.y, NPAT);
  }
  MOVEAP(-1, last.x, last.y);
}

}  // namespace plot
