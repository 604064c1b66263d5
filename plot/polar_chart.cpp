// Polar charts and their angle and level labels. The rings are spaced for the
// 40 dB scale: the rim is the reference level, each quarter of the radius
// inward 10 dB less.

#include <cmath>
#include <string>

#include "core/constants.h"
#include "io/io.h"
#include "plot/device.h"
#include "plot/polar.h"
#include "plot/state.h"

namespace plot {

namespace {

// Segments of the eight rings, rim inward, and the angle of one segment.
constexpr int kFullSegments[8] = {360, 360, 180, 180, 120, 120, 90, 90};
constexpr int kHalfSegments[8] = {180, 180, 90, 90, 60, 60, 45, 45};
constexpr int kSegmentAngle[8] = {1, 1, 2, 2, 3, 3, 4, 4};

// Label cell and placement factors.
constexpr float LABEL_W = 0.114f;
constexpr float LABEL_H = 0.15f;
constexpr float WIDTH2 = 1.18f;   // 2-character labels
constexpr float WIDTH34 = 1.68f;  // 3- and 4-character labels
constexpr float HEIGHT_FACTOR = 0.68f;
constexpr float NEAR_AXIS = 0.0874f;

// Pen move to the point at radius r and angle deg (whole degrees) about the
// centre. The angle is used as it is, a full turn included, so the chart's
// records are those of the chart as it has always been drawn.
void chart_move(int iud, float xc, float yc, float r, float deg) {
  const float a = deg * core::DEG_TO_RAD;
  MOVEAP(iud, xc + r * std::cos(a), yc + r * std::sin(a));
}

// Radius of ring k (1 = rim) of eight.
float ring_radius(float R, int k) { return R - static_cast<float>(k - 1) * R / 8.0f; }

// Number of labels from a real count, checked before conversion.
int label_count(float v) {
  if (!std::isfinite(v) || v > 1.0e6f) {
    throw io::Error("polar chart labels: label spacing gives " + io::free_real(v) + " labels");
  }
  return v < 0.0f ? 0 : static_cast<int>(v);
}

// Shared body of POCLAB and POCLAH: NLAB angle labels from the first angle
// on, every DANG degrees; `text_of` gives the text and width factor of one.
template <typename TextOf>
void angle_labels(float R, float XC, float YC, float DANG, int NLAB, float first, TextOf text_of) {
  const float keep_w = PLOTIF.CHWID;
  const float keep_h = PLOTIF.CHHGT;
  LTSIZE(LABEL_W, LABEL_H);
  free_record("DI 0,-1;");
  const float w = LABEL_W;
  const float h = LABEL_H;
  for (int k = 1; k <= NLAB; ++k) {
    const float A = static_cast<float>(k - 1) * DANG + first;
    // A lies within a turn of the first angle: it fits an int.
    const int IA = static_cast<int>(A);
    const float S = std::sin(A * core::DEG_TO_RAD);
    const float C = std::cos(A * core::DEG_TO_RAD);
    float W = 0;
    std::string text = text_of(IA, W);
    float RL;
    if (std::fabs(S) <= NEAR_AXIS) {
      RL = R + HEIGHT_FACTOR * h;
    } else if (std::fabs(C) <= NEAR_AXIS) {
      RL = R + W * w;
    } else {
      const float QY = std::copysign(W * w, S);
      const float QX = std::copysign(HEIGHT_FACTOR * h, C);
      const float B = QX * C + QY * S;
      const float Q = R * R - QX * QX - QY * QY - B * B;
      // On a chart too small for the clearance formula the label goes out
      // from the rim by the clearance along its own direction.
      RL = Q >= 0.0f ? B + std::sqrt(Q) : R + B;
    }
    const float X = XC + RL * C - 0.25f * h;
    const float Y = YC + RL * S + (W - 0.18f) * w;
    MOVEAP(-1, X, Y);
    label_record(text + "\x03;");
  }
  // Level rings: 10, 20 and 30 dB down at 3/4, 1/2 and 1/4 of the radius.
  for (int k = 1; k <= 3; ++k) {
    MOVEAP(-1, XC + static_cast<float>(4 - k) * R / 4.0f + 0.1f * h, YC + 0.8f * w);
    label_record(io::integer(10 * k, 2) + "\x03;");
  }
  LTSIZE(keep_w, keep_h);
}

}  // namespace

void CIRCL(float XC, float YC, float R, int NPAT) {
  MOVEPP(-1, XC + R, YC, NPAT);
  // The 180th point is the start point itself: a full turn is taken as 0
  // degrees, where single precision would leave it a plotter unit short.
  for (int k = 1; k <= 180; ++k) {
    float deg = static_cast<float>(2 * k);
    if (deg >= 360.0f) deg -= 360.0f;
    const float a = deg * core::DEG_TO_RAD;
    MOVEPP(1, XC + R * std::cos(a), YC + R * std::sin(a), NPAT);
  }
}

void CHART(float XC, float YC, float R) {
  for (int k = 1; k <= 4; ++k) {
    const float a = static_cast<float>((k - 1) * 45) * core::DEG_TO_RAD;
    const float c = std::cos(a);
    const float s = std::sin(a);
    MOVEAP(-1, XC + R * c, YC + R * s);
    MOVEAP(1, XC - R * c, YC - R * s);
  }
  float rr = R;
  for (int k = 1; k <= 4; ++k) {
    CIRCL(XC, YC, rr, 1);
    rr -= R / 4.0f;
  }
}

void SACHART(float XC, float YC, float R) {
  const float inner = R / 8.0f;
  for (int k = 1; k <= 24; ++k) {
    const float deg = static_cast<float>((k - 1) * 15);
    chart_move(-1, XC, YC, inner, deg);
    chart_move(1, XC, YC, R, deg);
  }
  for (int k = 1; k <= 8; ++k) {
    const float rr = ring_radius(R, k);
    MOVEAP(-1, XC + rr, YC);
    for (int j = 1; j <= kFullSegments[k - 1]; ++j) {
      chart_move(1, XC, YC, rr, static_cast<float>(j * kSegmentAngle[k - 1]));
    }
  }
  const float tick = 37.0f * R / 40.0f;
  MOVEAP(-1, XC + tick, YC);
  for (int j = 1; j <= 360; ++j) {
    chart_move(j % 2 == 1 ? 1 : -1, XC, YC, tick, static_cast<float>(j));
  }
  for (int deg = 0; deg <= 270; deg += 90) {
    MOVEAP(-1, XC, YC);
    chart_move(1, XC, YC, inner, static_cast<float>(deg));
  }
  POCLAB(R, XC, YC, 15.0f);
}

void SACHARH(float XC, float YC, float R) {
  const float inner = R / 8.0f;
  for (int k = 1; k <= 13; ++k) {
    const float deg = static_cast<float>((k - 1) * 15 - 90);
    chart_move(-1, XC, YC, inner, deg);
    chart_move(1, XC, YC, R, deg);
  }
  for (int k = 1; k <= 8; ++k) {
    const float rr = ring_radius(R, k);
    MOVEAP(-1, XC, YC - rr);
    for (int j = 1; j <= kHalfSegments[k - 1]; ++j) {
      chart_move(1, XC, YC, rr, static_cast<float>(j * kSegmentAngle[k - 1] - 90));
    }
  }
  const float tick = 37.0f * R / 40.0f;
  MOVEAP(-1, XC, YC - tick);
  for (int j = 1; j <= 180; ++j) {
    chart_move(j % 2 == 1 ? 1 : -1, XC, YC, tick, static_cast<float>(j - 90));
  }
  for (int deg = -90; deg <= 90; deg += 90) {
    MOVEAP(-1, XC, YC);
    chart_move(1, XC, YC, inner, static_cast<float>(deg));
  }
  POCLAH(R, XC, YC, 15.0f);
}

void POCLAB(float R, float XC, float YC, float DANG) {
  const int NLAB = label_count(360.0f / DANG);
  angle_labels(R, XC, YC, DANG, NLAB, -165.0f, [](int IA, float& W) {
    if (IA >= 0 && IA <= 99) {
      W = WIDTH2;
      return io::integer(IA, 2);
    }
    W = WIDTH34;
    if ((IA >= 100 && IA <= 999) || (IA >= -99 && IA <= -1)) {
      return io::integer(IA, 3);
    }
    return io::integer(IA, 4);
  });
}

void POCLAH(float R, float XC, float YC, float DANG) {
  const int NLAB = label_count(180.0f / DANG + 1.0f);
  angle_labels(R, XC, YC, DANG, NLAB, -90.0f, [](int IA, float& W) {
    if (IA < 0) {
      W = WIDTH34;
      return io::integer(IA, 3);
    }
    W = WIDTH2;
    return io::integer(IA, 2);
  });
}

}  // namespace plot
