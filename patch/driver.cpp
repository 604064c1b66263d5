// The patch-program driver.
#include "patch/driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "io/io.h"
#include "plot/prompts.h"
#include "plot/rcplt.h"
#include "plot/state.h"

namespace patch {

namespace {

constexpr float DEG_TO_RAD = 0.01745329f;

struct Unit {
  float factor;       // centimetres per user unit
  const char* label;  // 4 characters
};

// In the order of the unit codes 1 to 4, so code - 1 is the index; 2 in. becomes 5.08 cm.
constexpr Unit UNITS[4] = {{2.54f, " in."}, {1.0f, " cm "}, {0.1f, " mm."}, {100.0f, " m. "}};

// The sweep arrays: separations as entered, coupling in dB and the real and
// imaginary parts of the normalized mutual admittance. Only the separations
// with a result are stored, so these are the arrays handed to the plots.
// They keep their contents from sweep to sweep.
float SEPS[MAX_SEPARATIONS];
float CPLDB[MAX_SEPARATIONS];
float YRE[MAX_SEPARATIONS];
float YIM[MAX_SEPARATIONS];
// The block of separations being computed.
SweepPoint POINTS[MAX_SEPARATIONS];

// Written as v > 0 so that a NaN, which fails the comparison, is refused too.
std::string positive(float v) {
  return (v > 0.0f) ? std::string() : std::string("must be greater than 0");
}

std::string number(float v) { return io::trimmed(io::free_real(v)); }

// Sweep count trunc((stop - start) / step + 1.3), toward zero; "" when it
// fits the arrays, otherwise why not. A count far below zero is kept at a
// value that still means "no separations".
std::string sweep_count(float start, float stop, float step, int& Nsep) {
  // The 1 counts the starting point and the 0.3 absorbs rounding in the quotient: 1 to 2 by 0.25
  // gives 5.3, so 5 separations. A last partial step above 0.7 is counted as well: 0 to 1.8 by 1
  // gives 3.1, so 0, 1 and 2, past the stop.
  const float q = (stop - start) / step + 1.3f;
  // NaN fails both comparisons below and would otherwise pass as a valid sweep with no
  // separations.
  if (std::isnan(q)) {
    return "gives no countable number of separations";
  }
  if (q >= static_cast<float>(MAX_SEPARATIONS + 1)) {
    // The count is printed only while it fits a long long; converting a larger or infinite
    // quotient would be undefined.
    std::string n = (q < 1.0e15f) ? std::to_string(static_cast<long long>(q))
                                  : std::string("more than ") + std::to_string(MAX_SEPARATIONS);
    return "gives " + n + " separations; at most " + std::to_string(MAX_SEPARATIONS) +
           " can be computed";
  }
  // The bound keeps the conversion to int defined for huge negative quotients. A count of zero or
  // less makes the row loop run no times.
  Nsep = (q > -1.0e6f) ? static_cast<int>(q) : -1000000;
  return "";
}

void compute_point(const Element& e, const SweepSetup& s, float cphi, float sphi, int i,
                   SweepPoint& out) {
  const float d = distance_cm(s, separation(s, i));
  const float x = d * cphi;
  const float y = d * sphi;
  // An element without a touch test counts as never touching. The mutual integral is skipped for
  // touching patches, and the zero stored instead is not used by the caller, which looks at the
  // flag first.
  out.touching = e.touch && e.touch(s.cm, x, y);
  out.y21 = out.touching ? cplx(0.0f, 0.0f) : e.mutual(s.cm, s.G, s.f, x, y, s.Nint, s.p);
}

}  // namespace

float separation(const SweepSetup& s, int i) {
  // Computed from the index rather than by adding steps, so rounding does not build up and a
  // thread can take any separation on its own.
  return static_cast<float>(i - 1) * s.step + s.start;
}

float distance_cm(const SweepSetup& s, float R) {
  if (s.mode == 2) return R * s.lambda_cm;
  if (s.mode == 1) return R * s.unit_factor;
  return R;
}

// hardware_concurrency may return 0 when the number is unknown, hence the floor of one.
int sweep_threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Fills out[0 .. count - 1] with separations first onward. Workers draw indices from a shared
// counter, so slow separations do not hold up a fixed share, and the call returns or throws only
// after the started workers have joined.
void compute_sweep(const Element& e, const SweepSetup& s, int first, int count, SweepPoint* out,
                   int threads) {
  if (count <= 0) return;
  const float cphi = std::cos(s.phi * DEG_TO_RAD);
  const float sphi = std::sin(s.phi * DEG_TO_RAD);
  if (threads <= 0) threads = sweep_threads();
  threads = std::min(threads, count);
  if (threads == 1) {
    for (int n = 0; n < count; ++n) compute_point(e, s, cphi, sphi, first + n, out[n]);
    return;
  }
  // Each separation is computed on its own by the same code as the serial
  // path (the kernels keep their working state per thread), so the values
  // do not depend on which thread computed them.
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(static_cast<size_t>(threads));
  auto work = [&](int w) {
    try {
      // The atomic increment hands each index to one worker, so no two write the same out[n]. A
      // failure elsewhere ends the loop before the next point.
      for (int n = next++; n < count && !failed; n = next++) {
        compute_point(e, s, cphi, sphi, first + n, out[n]);
      }
    } catch (...) {
      // An exception leaving a thread function would end the program, so it is parked in the
      // worker's own slot, which needs no lock.
      errors[static_cast<size_t>(w)] = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads - 1));
  for (int w = 1; w < threads; ++w) pool.emplace_back(work, w);
  // The calling thread is worker 0, which is why the pool holds one thread fewer.
  work(0);
  for (std::thread& t : pool) t.join();
  // Read only after the joins. If several workers failed, the one with the lowest number is
  // reported.
  for (const std::exception_ptr& err : errors) {
    if (err) std::rethrow_exception(err);
  }
}

void run_patch_program(const Element& e) {
  plot::start_program_state();
  io::write(io::CONSOLE, e.banner);
  io::prompt(" Input: 0 keyboard, 1 file ");
  const int input = io::read_int(io::KEYBOARD, "input: 0 keyboard, 1 file");
  if (input == 1) {
    io::prompt(" Enter file ");
    const std::string name = io::read_text(io::KEYBOARD, 40, "parameter file name");
    io::open_input(io::PARAMETER_FILE, io::trimmed(name));
    plot::INPUTL.LUIN = io::PARAMETER_FILE;
  }
  // Taken after the choice above, so the later questions read from the parameter file when one was
  // opened.
  const int lu = plot::INPUTL.LUIN;

  const int code =
      io::ask_int(lu, " Enter units: 1 in., 2 cm, 3 mm, 4 m. ", "unit code", [](int u) {
        return (u >= 1 && u <= 4) ? std::string() : std::string("must be 1, 2, 3 or 4");
      });
  const Unit& unit = UNITS[code - 1];

  float size[2] = {0.0f, 0.0f};
  Sizes cm{0.0f, 0.0f};
  for (int n = 0; n < e.size_count; ++n) {
    size[n] = io::ask_real(lu, e.size_prompts[n], e.size_names[n], positive);
    cm[n] = size[n] * unit.factor;
  }
  const float f = io::ask_real(lu, " Enter frequency (GHz) ", "frequency", [&](float v) {
    std::string problem = positive(v);
    // The element's own check sees only a positive frequency, and sizes already converted to
    // centimetres.
    if (problem.empty() && e.check_self) problem = e.check_self(cm, v);
    return problem;
  });

  SweepSetup s;
  s.cm = cm;
  s.f = f;
  // Speed of light in cm GHz over frequency: 10 GHz gives about 2.998 cm.
  s.lambda_cm = 29.97925f / f;
  s.unit_factor = unit.factor;
  s.G = e.self_term(cm, f);
  // G divides the mutual admittance below and also serves as generator and load admittance, so a
  // zero or non-finite value would spoil every row.
  if (!(std::isfinite(s.G) && s.G > 0.0f)) {
    std::string sizes;
    for (int n = 0; n < e.size_count; ++n) {
      sizes += e.size_names[n] + " " + number(cm[n]) + " cm, ";
    }
    throw io::Error("the self-conductance G of one element is " + number(s.G) + " for " + sizes +
                    "frequency " + number(f) +
                    " GHz; it must be finite and greater than 0, so no "
                    "coupling can be computed");
  }
  const cplx G(s.G, 0.0f);
  // The diagonal stays fixed for the whole run; the two mutual terms are filled in for each
  // separation.
  Y2x2 Y = {G, cplx(0.0f, 0.0f), cplx(0.0f, 0.0f), G};
  const cplx YG = G;
  const cplx YL = G;

  io::open_output(io::LISTING_FILE, e.listing_file);
  io::write(io::LISTING_FILE, e.listing_title);
  for (int n = 0; n < e.size_count; ++n) {
    io::Record r(e.size_labels[n]);
    r.fixed(size[n], 8, 4);
    if (n == 0) r.text(unit.label, 4);
    io::write(io::LISTING_FILE, r);
  }
  io::write(io::LISTING_FILE, io::Record(" Frequency (GHz):          ").fixed(f, 8, 4));

  // No break leaves this loop: the run ends through io::stop, on a zero step or too many integral
  // points.
  for (;;) {
    io::write(io::CONSOLE, " E plane along X axis");
    s.phi = io::ask_real(lu, " Enter Phi ", "angle of the radial line");
    s.p = io::ask_real(lu, " Enter polarization: 0 linear, -1 RHC, +1 LHC ", "polarization");
    s.Nint = io::ask_int(
        lu, " Enter points in integrals (101 max) ", "points in integrals",
        [](int n) { return (n >= 2) ? std::string() : std::string("must be at least 2"); });
    if (s.Nint > MAX_POINTS) io::stop();

    int Nsep = 0;
    for (;;) {
      io::prompt(" Enter Center Separation Start,Stop,Step(0 stops) ");
      const std::vector<float> v = io::read_reals(lu, 3, "center separation start, stop and step");
      if (lu == io::PARAMETER_FILE) {
        io::write(io::CONSOLE, io::Record().fixed(v[0], 8, 3).fixed(v[1], 8, 3).fixed(v[2], 8, 3));
      }
      // Must come before sweep_count, which divides by the step.
      if (v[2] == 0.0f) io::stop();
      const std::string problem = sweep_count(v[0], v[1], v[2], Nsep);
      if (problem.empty()) {
        s.start = v[0];
        s.step = v[2];
        break;
      }
      io::reject(lu, "center separation start, stop and step", problem);
    }

    s.mode = io::ask_int(lu, " Center Separation: 1 distance., 2 wavelengths ", "separation mode");
    io::prompt(" List? ");
    const bool list = plot::yes();

    if (list) {
      io::write(io::LISTING_FILE,
                io::Record(" Polarization: 0 linear, -1 RHC, +1 LHC: ").fixed(s.p, 6, 0));
      io::write(io::LISTING_FILE, io::Record(" Points in integrals: ").integer(s.Nint, 4));
      if (s.mode == 1 || s.mode == 2) {
        const io::Record heading[3] = {
            io::Record(" Angle of Radial Line = ").fixed(s.phi, 7, 2),
            s.mode == 1 ? io::Record(" Distances ").text(unit.label, 4)
                        : io::Record(" Distances in wavelengths"),
            io::Record("   Radius   Coupling dB    Normalized admittance")};
        for (const io::Record& r : heading) io::write(io::CONSOLE, r);
        for (const io::Record& r : heading) io::write(io::LISTING_FILE, r);
      }
    }

    // The separations are computed a block at a time, all cores at once,
    // and each block's rows are written as soon as it is done.
    const int threads = sweep_threads();
    // Several separations per thread even out their differing costs: 8 threads give blocks of 32.
    // With one thread each row appears as soon as it is computed.
    const int block = (threads == 1) ? 1 : std::min(4 * threads, MAX_SEPARATIONS);
    int plotted = 0;
    for (int i = 1; i <= Nsep; ++i) {
      if ((i - 1) % block == 0) {
        // With 70 separations and blocks of 32 this runs at i = 1, 33 and 65, the last time for 6
        // points.
        compute_sweep(e, s, i, std::min(block, Nsep - i + 1), POINTS, threads);
      }
      const float R = separation(s, i);
      const SweepPoint& pt = POINTS[(i - 1) % block];
      io::Record row;
      row.fixed(R, 9, 3);
      if (pt.touching) {
        row.lit(TOUCH_NOTE);
      } else {
        Y[1] = pt.y21;
        // One integral serves both directions, the mutual admittance being taken as reciprocal.
        Y[2] = pt.y21;
        const cplx normalized = Y[1] / Y[0];
        float gmag = 0.0f, gang = 0.0f, cpl = 0.0f, tph = 0.0f;
        cplx yin;
        YRES(Y, YG, YL, gmag, gang, cpl, tph, yin);
        // A row that is not finite is still listed with a note, but kept out of the plot arrays.
        // So plotted can fall behind i, and each stored value must go in at the same index as its
        // separation.
        if (std::isfinite(cpl) && std::isfinite(normalized.real()) &&
            std::isfinite(normalized.imag())) {
          SEPS[plotted] = R;
          CPLDB[plotted] = cpl;
          YRE[plotted] = normalized.real();
          YIM[plotted] = normalized.imag();
          ++plotted;
          row.fixed(cpl, 11, 3).sci(normalized.real(), 14, 3).sci(normalized.imag(), 14, 3);
        } else {
          row.lit(NOT_FINITE_NOTE);
        }
      }
      if (list) {
        io::write(io::LISTING_FILE, row);
        io::write(io::CONSOLE, row);
      }
    }

    io::prompt(" Any plots? ");
    // Starts over with a new radial line; units, sizes and frequency are kept.
    if (!plot::yes()) continue;
    io::prompt(" Plot coupling? ");
    if (plot::yes()) plot::RCPLT(SEPS, CPLDB, plotted, plot::INPUTL.LUIN);
    io::prompt(" Plot real part of normalized admittance? ");
    if (plot::yes()) plot::RCPLT(SEPS, YRE, plotted, plot::INPUTL.LUIN);
    io::prompt(" Plot imaginary part of normalized admittance? ");
    if (plot::yes()) plot::RCPLT(SEPS, YIM, plotted, plot::INPUTL.LUIN);
  }
}

}  // namespace patch
