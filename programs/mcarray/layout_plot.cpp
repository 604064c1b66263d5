// The pictures of the layout of mcarray, drawn through the plot library: a
// frame with axes in metres at one scale along x and y, each element's
// outline at its position (a dipole as its wire seen from above), and its
// number; or, for the aperture of a scan, each element marked by the class
// of its abs Gamma in one direction, with a legend of the classes.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "io/io.h"
#include "mcarray/page.h"
#include "mcarray/run.h"
#include "plot/axes.h"
#include "plot/device.h"
#include "plot/state.h"
#include "plot/svg.h"
#include "plot/titles.h"

namespace mcarray {

namespace {

// Room on the 11 x 8.5 inch page for the frame, inches.
constexpr float LEFT = 1.5f, BOTTOM = 1.2f, WIDTH = 8.0f, HEIGHT = 5.4f;
// The aperture's frame leaves room for its legend on the right.
constexpr float APERTURE_WIDTH = 6.6f;
// Elements numbered on the picture, at most.
constexpr int NUMBERED = 400;
constexpr int DISC_SIDES = 48;

using Point = std::array<double, 2>;

// The outline of one element centred at the origin of its own frame
// (metres), closed.
std::vector<Point> outline(const mc::Element& e) {
  std::vector<Point> p;
  auto box = [&](double a, double b) {
    p = {{-a / 2, -b / 2}, {a / 2, -b / 2}, {a / 2, b / 2}, {-a / 2, b / 2}, {-a / 2, -b / 2}};
  };
  if (const auto* v = std::get_if<mc::VeeElement>(&e)) {
    const double half = 0.5 * v->length_m * std::cos(v->tilt_deg * std::numbers::pi / 180.0);
    p = {{-half, 0.0}, {half, 0.0}};
  } else if (const auto* r = std::get_if<mc::RectElement>(&e)) {
    box(r->length_m, r->width_m);
  } else if (const auto* s = std::get_if<mc::SquareElement>(&e)) {
    box(s->length_m, s->length_m);
  } else {
    const double a = std::get<mc::DiscElement>(e).radius_m;
    for (int k = 0; k <= DISC_SIDES; ++k) {
      const double t = 2.0 * std::numbers::pi * k / DISC_SIDES;
      p.push_back({a * std::cos(t), a * std::sin(t)});
    }
  }
  return p;
}

// The element's outline turned as the array's elements are, every one
// alike (the orientation the layout's text names).
std::vector<Point> turned_outline(const mc::Array& a, const std::string& layout) {
  const std::vector<Point> shape = outline(a.element());
  double turn = 0.0;
  if (const auto at = layout.find("orientation "); at != std::string::npos) {
    turn = std::stod(layout.substr(at + 12)) * std::numbers::pi / 180.0;
  }
  const double c = std::cos(turn), s = std::sin(turn);
  std::vector<Point> turned;
  for (const Point& q : shape) turned.push_back({c * q[0] - s * q[1], s * q[0] + c * q[1]});
  return turned;
}

// The frame's axes, metres: round values around the elements, with a
// margin, the same increment and the same scale on both.
struct Frame {
  double xs, xe, ys, ye, inc;
  double scale;  // inches per metre
  float X(double x) const { return static_cast<float>(LEFT + (x - xs) * scale); }
  float Y(double y) const { return static_cast<float>(BOTTOM + (y - ys) * scale); }
};

Frame frame_of(const std::vector<mc::Position>& positions, const std::vector<Point>& turned,
               float width = WIDTH) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const mc::Position& p : positions) {
    for (const Point& q : turned) {
      x0 = std::min(x0, p.x_m + q[0]);
      x1 = std::max(x1, p.x_m + q[0]);
      y0 = std::min(y0, p.y_m + q[1]);
      y1 = std::max(y1, p.y_m + q[1]);
    }
  }
  const double span = std::max({x1 - x0, y1 - y0, 1e-9});
  x0 -= 0.05 * span;
  x1 += 0.05 * span;
  y0 -= 0.05 * span;
  y1 += 0.05 * span;
  Frame f;
  f.inc = increment(span);
  f.xs = std::floor(x0 / f.inc) * f.inc;
  f.xe = std::max(std::ceil(x1 / f.inc), 1.0 + f.xs / f.inc) * f.inc;
  f.ys = std::floor(y0 / f.inc) * f.inc;
  f.ye = std::max(std::ceil(y1 / f.inc), 1.0 + f.ys / f.inc) * f.inc;
  f.scale = std::min(width / (f.xe - f.xs), HEIGHT / (f.ye - f.ys));
  return f;
}

// The axes and their labels (which set the mapping), then a grey dashed
// grid inside the frame.
void draw_axes(const Frame& f) {
  plot::PlotIf& P = plot::PLOTIF;
  const float xs = static_cast<float>(f.xs), xe = static_cast<float>(f.xe);
  const float ys = static_cast<float>(f.ys), ye = static_cast<float>(f.ye);
  const float inc = static_cast<float>(f.inc);
  plot::PPEN(1);
  plot::GRAF(xs, inc, xe, ys, inc, ye, 1, 1.0f, 1.0f);
  P.PATINC = 0.05f;
  plot::PPEN(8);
  plot::GRIDL(inc, inc, xs, ys, xe, ye, 2);
  plot::PPEN(1);
  plot::XNAME("x (m)", 5);
  plot::YNAME("y (m)", 5);
}

// Each element's outline at its position, and its number while there are
// few enough to read.
void draw_elements(const mc::Array& a, const Frame& f, const std::vector<Point>& turned) {
  plot::PPEN(4);
  const std::vector<mc::Position>& positions = a.positions();
  for (const mc::Position& p : positions) {
    for (std::size_t k = 0; k < turned.size(); ++k) {
      plot::MOVEAP(k == 0 ? -1 : 1, f.X(p.x_m + turned[k][0]), f.Y(p.y_m + turned[k][1]));
    }
  }
  if (a.size() > NUMBERED) return;
  plot::PlotIf& P = plot::PLOTIF;
  plot::PPEN(2);
  const float w0 = P.CHWID, h0 = P.CHHGT;
  const float w = 0.6f * w0, h = 0.6f * h0;
  plot::LTSIZE(w, h);
  for (std::size_t m = 0; m < positions.size(); ++m) {
    const std::string n = std::to_string(m + 1);
    label(f.X(positions[m].x_m) - 0.75f * w * static_cast<float>(n.size()),
          f.Y(positions[m].y_m) + 0.4f * h, n);
  }
  plot::LTSIZE(w0, h0);
}

// The page opened with its frame for the elements and its axes.
Frame open_page(const std::string& name, const mc::Array& a, const std::vector<Point>& turned,
                float width) {
  const Frame f = frame_of(a.positions(), turned, width);
  plot::svg_enable(true);
  plot::PINITF(2, name);
  plot::PlotIf& P = plot::PLOTIF;
  P.XFRMIN = LEFT;
  P.YFRMIN = BOTTOM;
  P.XFRMAX = LEFT + static_cast<float>((f.xe - f.xs) * f.scale);
  P.YFRMAX = BOTTOM + static_cast<float>((f.ye - f.ys) * f.scale);
  draw_axes(f);
  return f;
}

std::string count_text(const mc::Array& a) {
  return std::to_string(a.size()) + " " + mc::element_kind(a.element()) +
         (a.size() == 1 ? " element" : " elements");
}

void close_page() {
  plot::svg_end_page();
  io::close(io::PLOT_FILE);
}

// The classes of abs Gamma on the aperture picture, by their upper bounds,
// and their pens: blue for the well matched to red for the worst.
constexpr double CLASS_TOP[] = {0.1, 0.2, 0.3, 0.5, 0.7};
constexpr int CLASSES = 6;
constexpr int CLASS_PEN[CLASSES] = {4, 5, 3, 7, 6, 2};

int class_of(double g) {
  int k = 0;
  while (k < CLASSES - 1 && !(g < CLASS_TOP[k])) ++k;
  return k;
}

std::string class_text(int k) {
  auto v = [](double x) { return std::to_string(x).substr(0, 3); };
  if (k == 0) return "below " + v(CLASS_TOP[0]);
  if (k == CLASSES - 1) return v(CLASS_TOP[k - 1]) + " and above";
  return v(CLASS_TOP[k - 1]) + " to " + v(CLASS_TOP[k]);
}

// A square of side s inches centred at (x, y), filled with strokes.
void filled_square(float x, float y, float s) {
  const int strokes = std::max(2, static_cast<int>(s / 0.01f));
  for (int k = 0; k <= strokes; ++k) {
    const float h = y - 0.5f * s + s * static_cast<float>(k) / static_cast<float>(strokes);
    plot::MOVEAP(-1, x - 0.5f * s, h);
    plot::MOVEAP(1, x + 0.5f * s, h);
  }
}

// The distance between neighbours (m): the least of a few thousand
// elements, else that of a uniform spread over their extent.
double pitch(const std::vector<mc::Position>& p) {
  double least = INFINITY, x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const mc::Position& q : p) {
    x0 = std::min(x0, q.x_m), x1 = std::max(x1, q.x_m);
    y0 = std::min(y0, q.y_m), y1 = std::max(y1, q.y_m);
  }
  if (p.size() <= 3000) {
    for (std::size_t m = 0; m < p.size(); ++m) {
      for (std::size_t n = m + 1; n < p.size(); ++n)
        least = std::min(least, std::hypot(p[m].x_m - p[n].x_m, p[m].y_m - p[n].y_m));
    }
  } else {
    least = std::sqrt(std::max(x1 - x0, 1e-9) * std::max(y1 - y0, 1e-9) / p.size());
  }
  return std::isfinite(least) ? least : std::max({x1 - x0, y1 - y0, 1e-3});
}

// The legend right of the frame: a sample of each class and its count.
void draw_legend(const std::vector<int>& count) {
  const plot::PlotIf& P = plot::PLOTIF;
  const float x = P.XFRMAX + 0.3f;
  float y = P.YFRMAX - P.CHHGT;
  plot::PPEN(1);
  label(x, y, "abs Gamma");
  for (int k = 0; k < CLASSES; ++k) {
    y -= 2.0f * P.CHHGT;
    plot::PPEN(CLASS_PEN[k]);
    filled_square(x + 0.5f * P.CHHGT, y + 0.5f * P.CHHGT, P.CHHGT);
    plot::PPEN(1);
    label(x + 2.0f * P.CHHGT, y, class_text(k) + " (" + std::to_string(count[k]) + ")");
  }
}

}  // namespace

void draw_layout(const std::string& name, const mc::Array& a) {
  const std::string layout = a.layout_text();
  const std::vector<Point> turned = turned_outline(a, layout);
  const Frame f = open_page(name, a, turned, WIDTH);
  draw_elements(a, f, turned);
  plot::PPEN(1);
  label(LEFT, plot::PLOTIF.YFRMAX + 1.2f * plot::PLOTIF.CHHGT, count_text(a) + ": " + layout);
  close_page();
}

void draw_aperture(const std::string& name, const mc::Array& a,
                   const std::vector<double>& abs_gamma, const std::string& title,
                   const std::string& array) {
  const std::string layout = a.layout_text();
  const std::vector<Point> turned = turned_outline(a, layout);
  const Frame f = open_page(name, a, turned, APERTURE_WIDTH);
  plot::PPEN(8);
  for (const mc::Position& p : a.positions()) {
    for (std::size_t k = 0; k < turned.size(); ++k) {
      plot::MOVEAP(k == 0 ? -1 : 1, f.X(p.x_m + turned[k][0]), f.Y(p.y_m + turned[k][1]));
    }
  }
  const float side = std::max(0.02f, static_cast<float>(0.5 * pitch(a.positions()) * f.scale));
  std::vector<int> count(CLASSES, 0);
  for (int k = 0; k < CLASSES; ++k) {
    plot::PPEN(CLASS_PEN[k]);
    for (std::size_t m = 0; m < a.positions().size(); ++m) {
      if (class_of(abs_gamma[m]) != k) continue;
      ++count[k];
      filled_square(f.X(a.positions()[m].x_m), f.Y(a.positions()[m].y_m), side);
    }
  }
  draw_legend(count);
  plot::PPEN(1);
  const plot::PlotIf& P = plot::PLOTIF;
  label(LEFT, P.YFRMAX + 1.2f * P.CHHGT, array);
  label(LEFT, P.YFRMAX + 2.6f * P.CHHGT, title);
  close_page();
}

}  // namespace mcarray
