// Plot device and pen layer. SPLOT is the only routine that knows the HP-GL
// command syntax and the plotter coordinate system; everything above it works
// in inches or plot units (thousandths of an inch).

#include "plot/device.h"

#include <cmath>
#include <string>

#include "io/io.h"
#include "plot/state.h"
#include "plot/svg.h"

namespace plot {

namespace {

// Device record of the command writer.
struct DeviceRecord {
  int LUDEV = 0;               // stream of moves and pen changes; nothing written while 0
  int MODDEV = 0;              // 0 uninitialised, 3 initialised, 5 with pen 1 selected
  float SXDEV = 1, SYDEV = 1;  // plot units per plotter unit
  int IXORG = 0, IYORG = 0;    // plotter coordinates of P1
  int IXDEV = 0, IYDEV = 0;    // last converted plotter coordinates
};
DeviceRecord dev;

// PINITF: a plot file has been opened.
int IFOPEN = 0;

// MOVEPP: pattern position (inches) and segment index.
struct PatternState {
  float XLAST = 0, YLAST = 0;
  int KSEG = -1;
};
PatternState pat;

// PLPAT: its own position (plot units), segment index and step length.
struct PlotUnitPattern {
  int x = 0, y = 0;
  int seg = -1;
  int step = 0;
};
PlotUnitPattern plpat;

// Every record of a plot file is written here, so that the SVG backend
// receives exactly what the HP-GL file receives.
void emit(int unit, std::string_view record) {
  io::write(unit, record);
  if (unit == io::PLOT_FILE) svg_record(record);
}

// A plotter coordinate is written as int(6): -99999 to 999999.
constexpr double FIELD_MIN = -99999.0;
constexpr double FIELD_MAX = 999999.0;

// A move so long that it would need more dash steps than this is drawn as one
// pattern segment: no page comes near it, and it keeps a huge or infinite
// coordinate from looping for ever (the remaining length, reduced in single
// precision, would stop shrinking).
constexpr float MAX_STEPS = 1.0e6f;

// One plotter coordinate as int(6), from a plot-unit value that has already
// been truncated to a whole number. Range checked in double before any
// conversion, so a value that cannot be written becomes six asterisks.
std::string plotter_field(double plot_units, float scale, int origin, int& last) {
  double q = std::trunc(plot_units / static_cast<double>(scale)) + origin;
  if (!std::isfinite(q) || q < FIELD_MIN || q > FIELD_MAX) {
    return std::string(6, '*');
  }
  last = static_cast<int>(q);
  return io::integer(last, 6);
}

// The move of SPLOT operation 1, on plot units held in double so that MOVEAP
// can pass an inch value that does not fit an integer.
void device_move(int IUD, double px, double py) {
  if (dev.LUDEV == 0) return;
  if (dev.MODDEV != 3 && dev.MODDEV != 5) return;
  const char* head;
  if (IUD == -1) {
    head = "PU;PA";
  } else if (IUD == 1) {
    head = "PD;PA";
  } else {
    return;
  }
  io::Record r(head);
  r.lit(plotter_field(px, dev.SXDEV, dev.IXORG, dev.IXDEV));
  r.lit(",");
  r.lit(plotter_field(py, dev.SYDEV, dev.IYORG, dev.IYDEV));
  r.lit(";");
  emit(dev.LUDEV, r.str());
}

void device_init(int IOP, int& IUD, int& ISEL, int& IX, int& IY) {
  dev.LUDEV = io::PLOT_FILE;
  dev.MODDEV = 3;
  emit(io::PLOT_FILE, "IN;");
  if (IOP == -5) {
    dev.MODDEV = 5;
    emit(io::PLOT_FILE, "SP1;");
  }
  if (IUD < 0) {
    // The query asks the device for its scaling points; a plot file cannot
    // answer it, and reading the file back would only fail later.
    throw io::Error(
        "plot device initialisation: the scaling-point query "
        "(OP) needs a device that answers; stream " +
        std::to_string(io::PLOT_FILE) + " is the plot file '" + io::file_name(io::PLOT_FILE) + "'");
  }
  if (IX == IUD || IY == ISEL) {
    throw io::Error("plot device initialisation: scaling points P1 (" + std::to_string(IUD) + "," +
                    std::to_string(ISEL) + ") and P2 (" + std::to_string(IX) + "," +
                    std::to_string(IY) + ") span no area");
  }
  dev.SXDEV = 9999.0f / static_cast<float>(IX - IUD);
  dev.SYDEV = 9999.0f / static_cast<float>(IY - ISEL);
  dev.IXORG = IUD;
  dev.IYORG = ISEL;
}

// Pen-up segments of the pattern cycles. MOVEPP and PLPAT agree up to
// pattern 7; above it MOVEPP draws a long dash and dots, PLPAT an even dash.
bool pen_up_segment(int npat, int k, bool plot_units) {
  switch (npat) {
    case 1:
      return false;
    case 2:
      return k == 1;
    case 3:
      return k == 2;
    case 4:
      return k == 3;
    case 5:
    case 6:
      return k == 2 || k == 4;
    case 7:
      return k == 2 || k == 4 || k == 6;
    default:
      return plot_units ? k == 1 : (k == 4 || k == 6);
  }
}

// A pattern number below 1 has no cycle: it is drawn solid.
int usable_pattern(int npat) { return npat < 1 ? 1 : npat; }

int movepp_advance(int npat) {
  pat.KSEG = (pat.KSEG + 1) % npat;
  if (pat.KSEG < 0) pat.KSEG = 0;
  return pen_up_segment(npat, pat.KSEG, false) ? -1 : 1;
}

// Truncated plot-unit coordinate of a PLPAT step point. The point lies on the
// segment between two integer points, so it fits; clamp anyway rather than
// convert a value out of range.
int plot_unit(double v) {
  double t = std::trunc(v);
  if (!(t >= -2147483648.0)) return -2147483647 - 1;
  if (t > 2147483647.0) return 2147483647;
  return static_cast<int>(t);
}

}  // namespace

void SPLOT(int IOP, int& IUD, int& ISEL, int& IX, int& IY) {
  switch (IOP) {
    case 1:
      if (ISEL == 0) {
        if (dev.LUDEV == 0) return;
        if (dev.MODDEV != 3 && dev.MODDEV != 5) return;
        emit(dev.LUDEV, io::Record("SP").integer(IX, 1).lit(";").str());
      } else {
        device_move(IUD, IX, IY);
      }
      return;
    case 3:
      if (dev.MODDEV == 3 || dev.MODDEV == 5) emit(dev.LUDEV, "PG;");
      return;
    case -3:
    case -5:
      device_init(IOP, IUD, ISEL, IX, IY);
      return;
    default:
      return;
  }
}

void PINITF(int IDEV, std::string_view FNAME) {
  if (IDEV == 1) {
    io::write_free(io::CONSOLE, " VGA NOT SUPPORTED ");
    io::stop();
  }
  PLOTIF.LUPLOT = io::PLOT_FILE;
  if (IFOPEN == 1) io::close(io::PLOT_FILE);
  svg_end_page();
  const std::string name = io::trimmed(FNAME);
  svg_check_plot_name(name);
  io::open_output(io::PLOT_FILE, name);
  svg_begin_page(name);
  IFOPEN = 1;
  int p1x = 0, p1y = 0, p2x = 10160, p2y = 10160;
  SPLOT(-3, p1x, p1y, p2x, p2y);
}

void PPEN(int N) {
  int iud = 0, isel = 0, ix = N, iy = 0;
  SPLOT(1, iud, isel, ix, iy);
}

void MOVEAP(int IUD, float X, float Y) {
  // Plot units: 1000 per inch, truncated toward zero; the product is formed
  // in double, so 0.7 in (0.69999999) gives 699.
  double px = std::trunc(static_cast<double>(X) * 1000.0);
  double py = std::trunc(static_cast<double>(Y) * 1000.0);
  device_move(IUD, px, py);
}

void MOVEPP(int IUD, float X, float Y, int NPAT) {
  if (IUD == -1) {
    pat.XLAST = X;
    pat.YLAST = Y;
    MOVEAP(-1, X, Y);
    pat.KSEG = -1;
    return;
  }
  const int npat = usable_pattern(NPAT);
  const float inc = PLOTIF.PATINC;
  if (inc > 0) {
    float ex = X - pat.XLAST;
    float ey = Y - pat.YLAST;
    float D = std::sqrt(ex * ex + ey * ey);
    if (D < 1.0e-6f) return;
    if (!(D / inc <= MAX_STEPS)) {
      pat.XLAST = X;
      pat.YLAST = Y;
      MOVEAP(movepp_advance(npat), X, Y);
      return;
    }
    float DX = ex * inc / D;
    float DY = ey * inc / D;
    float R = D;
    while (R >= inc) {
      pat.XLAST += DX;
      pat.YLAST += DY;
      MOVEAP(movepp_advance(npat), pat.XLAST, pat.YLAST);
      R -= inc;
    }
    return;
  }
  pat.XLAST = X;
  pat.YLAST = Y;
  MOVEAP(movepp_advance(npat), X, Y);
}

void LTSIZE(float W, float H) {
  PLOTIF.CHWID = W;
  PLOTIF.CHHGT = H;
  // No caller sets a size before the first plot file; until one is open the
  // size is only kept.
  if (!io::is_open(io::PLOT_FILE)) return;
  float w = W * 2.5f / 1.5f;
  float h = H * 2.5f / 1.5f;
  emit(io::PLOT_FILE, io::Record("SI").fixed(w, 6, 3).lit(",").fixed(h, 6, 3).lit(";").str());
}

void PLPAT(int IUD, int NPAT, int IX, int IY) {
  if (IUD == 0) {
    // A negative step length has no meaning: it steps point by point.
    plpat.step = IX < 0 ? 0 : IX;
    plpat.seg = -1;
    return;
  }
  int iud = IUD, isel = 1, ix = IX, iy = IY;
  if (plpat.seg == -1) {
    SPLOT(1, iud, isel, ix, iy);
    plpat.x = IX;
    plpat.y = IY;
    plpat.seg = 0;
    return;
  }
  const int npat = usable_pattern(NPAT);
  auto advance = [&]() {
    plpat.seg = (plpat.seg + 1) % npat;
    if (IUD == -1) return -1;
    return pen_up_segment(npat, plpat.seg, true) ? -1 : 1;
  };
  if (plpat.step > 0) {
    const double ex = static_cast<double>(IX) - plpat.x;
    const double ey = static_cast<double>(IY) - plpat.y;
    const double D = std::sqrt(ex * ex + ey * ey);
    if (D < 1.0e-6) return;
    const double vx = plpat.step * ex / D;
    const double vy = plpat.step * ey / D;
    const double ox = plpat.x, oy = plpat.y;
    int j = 0;
    auto remaining = [&]() {
      double rx = static_cast<double>(IX) - plpat.x;
      double ry = static_cast<double>(IY) - plpat.y;
      return std::trunc(std::sqrt(rx * rx + ry * ry));
    };
    while (remaining() > plpat.step) {
      ++j;
      plpat.x = plot_unit(ox + j * vx);
      plpat.y = plot_unit(oy + j * vy);
      int pen = advance(), one = 1, px = plpat.x, py = plpat.y;
      SPLOT(1, pen, one, px, py);
    }
    return;
  }
  plpat.x = IX;
  plpat.y = IY;
  int pen = advance(), one = 1, px = IX, py = IY;
  SPLOT(1, pen, one, px, py);
}

void plot_record(std::string_view record) { emit(PLOTIF.LUPLOT, record); }

void label_record(std::string_view text) {
  std::string r = "LB";
  r += text;
  plot_record(r);
}

void end_label_free() { free_record("\x03"); }

void free_record(std::string_view item) {
  std::string r = " ";
  r += item;
  plot_record(r);
}

void reset_device_for_tests() {
  dev = DeviceRecord{};
  IFOPEN = 0;
  pat = PatternState{};
  plpat = PlotUnitPattern{};
  reset_svg_for_tests();
}

}  // namespace plot
