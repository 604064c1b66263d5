// The API against the programs' own path: a patch sweep as the driver
// computes it from the dialogue's units, and a Vee sweep whose tables went
// through the current file, give the API's numbers to the bit; and two
// threads calling the API at once get what each gets alone.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/coupling.h"
#include "api/engine.h"
#include "io/io.h"
#include "mcvee/current_file.h"
#include "patchprog/driver.h"
#include "patchprog/elements.h"
#include "tests/support/e2e.h"
#include "vee/sweep.h"

namespace {

using mc::complex;

// Comparing bit patterns is stricter than comparing floats: +0 and -0 count as different, and a
// NaN equals another NaN with the same pattern, which == would deny.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
// Packs both float parts into one integer, so a single comparison covers the real and the
// imaginary part. The cast compiles only while complex is 8 bytes wide.
std::uint64_t bits(complex z) { return std::bit_cast<std::uint64_t>(z); }

// ---------------------------------------------------------------------------
// Patches: the driver's sweep in the dialogue's units, and the API given the
// same centimetres as metres.

struct PatchCase {
  const char* name;
  const char* program;
  // Scaled by factor to centimetres for the first size_count entries only; the square and disc
  // cases put 0 in the second.
  float size[2];  // as entered
  // For example 2.54 for inches (1.2 becomes 3.048 cm), 0.1 for millimetres (40 becomes 4 cm), 100
  // for metres (0.031 becomes 3.1 cm).
  float factor;   // centimetres per unit
  float f;
  float phi, p;
  int Nint;
  // Counted in the unit that mode selects, not always in that of size: the millimetre square steps
  // in wavelengths. The step may be negative.
  float start, step;
  int mode;  // 1 units, 2 wavelengths, 3 centimetres
  int count;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

// Each program appears twice, and together the rows use all three modes and p of -1, 0, 0.5 and 1.
const PatchCase PATCH_CASES[] = {
    {"rect in inches", "mcrect", {1.2f, 1.6f}, 2.54f, 4.8f, 30.0f, -1.0f, 9, 0.5f, 0.7f, 1, 9},
    {"rect in wavelengths",
     "mcrect",
     {3.06f, 4.0f},
     1.0f,
     4.8f,
     90.0f,
     0.0f,
     11,
     0.3f,
     0.2f,
     2,
     12},
    {"square in millimetres",
     "mcsqr",
     {40.0f, 0.0f},
     0.1f,
     2.45f,
     45.0f,
     1.0f,
     7,
     0.5f,
     0.25f,
     2,
     10},
    {"square in metres", "mcsqr", {0.031f, 0.0f}, 100.0f, 2.45f, 0.0f, 0.5f, 6, 0.02f, 0.03f, 1, 8},
    {"disc, mode 3 in centimetres",
     "mccirc",
     {2.42f, 0.0f},
     1.0f,
     2.45f,
     10.0f,
     -1.0f,
     11,
     4.0f,
     3.0f,
     3,
     7},
    {"disc in inches down the line",
     "mccirc",
     {1.0f, 0.0f},
     2.54f,
     2.45f,
     60.0f,
     0.0f,
     5,
     9.0f,
     -1.1f,
     1,
     9},
};

class PatchPaths : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchPaths, TheApiInMetresGivesTheProgramsRows) {
  const PatchCase& c = GetParam();
  const patchprog::Element& e = patchprog::element(c.program);
  patchprog::SweepSetup s;
  // The product is formed in single precision and kept, since the API's sizes are derived from
  // these very floats below.
  for (int n = 0; n < e.size_count; ++n) s.cm[n] = c.size[n] * c.factor;
  s.f = c.f;
  s.lambda_cm = 29.97925f / c.f;
  s.unit_factor = c.factor;
  // Needs cm and f already set; the sweep then takes G from the setup.
  s.G = e.self_term(s.cm, s.f);
  s.phi = c.phi;
  s.p = c.p;
  s.Nint = c.Nint;
  s.start = c.start;
  s.step = c.step;
  s.mode = c.mode;
  std::vector<patchprog::SweepPoint> program(c.count);
  // Three threads here against two in the API calls: equal bits also show that the split of the
  // work doesn't matter.
  core::Scheduler threads(3);
  patchprog::compute_sweep(e, s, 1, c.count, program.data(), threads);

  // The caller in metres: each centimetre value the program formed, over 100.
  std::vector<double> d(c.count);
  // The float distance is widened before the division. In double the error of x / 100 * 100 is far
  // below half a float step, so rounding back to single precision returns the program's own
  // centimetre value; a division in float could lose the last bit. Separations count from 1, hence
  // i + 1.
  for (int i = 0; i < c.count; ++i) {
    d[i] = static_cast<double>(patchprog::distance_cm(s, patchprog::separation(s, i + 1))) / 100.0;
  }
  const double size_m[2] = {s.cm[0] / 100.0, s.cm[1] / 100.0};
  const mc::PatchLine line{c.phi, c.p, c.Nint};
  mc::PatchSweep api;
  float G = 0.0f;
  // The choice compares addresses, so it relies on element() returning a reference to the same
  // object each time it is given the same name.
  if (&e == &patchprog::element("mcrect")) {
    api = mc::rect(size_m[0], size_m[1], c.f, line, d, 2);
    G = mc::rect_self_conductance(size_m[0], size_m[1], c.f);
  } else if (&e == &patchprog::element("mcsqr")) {
    api = mc::square(size_m[0], c.f, line, d, 2);
    G = mc::square_self_conductance(size_m[0], c.f);
  } else {
    api = mc::disc(size_m[0], c.f, line, d, 2);
    G = mc::disc_self_conductance(size_m[0], c.f);
  }
  // G is checked twice, as the sweep reports it and as the separate conductance function returns
  // it.
  EXPECT_EQ(bits(api.g), bits(s.G));
  EXPECT_EQ(bits(G), bits(s.G));
  int results = 0;
  for (int i = 0; i < c.count; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(api.notes[i], program[i].note);
    EXPECT_EQ(api.separations_m[i], d[i]);
    // A row with a note has no numbers: the API must give NaN there, and the program's fields of
    // that row aren't looked at.
    if (program[i].note != mc::Note::NONE) {
      EXPECT_TRUE(std::isnan(api.coupling_db[i]));
      continue;
    }
    ++results;
    EXPECT_EQ(bits(api.coupling_db[i]), bits(program[i].coupling));
    EXPECT_EQ(bits(api.y21[i]), bits(program[i].y21));
    EXPECT_EQ(bits(api.y21_y11[i]), bits(program[i].normalized));
  }
  // Without this, a case whose rows all carried a note would pass with no coupling compared.
  EXPECT_GT(results, 0);
}

INSTANTIATE_TEST_SUITE_P(Api, PatchPaths, ::testing::ValuesIn(PATCH_CASES));

// ---------------------------------------------------------------------------
// Vee dipoles: the program's tables go through the current file, the API's
// stay in memory.

struct VeeCase {
  const char* name;
  bool ground;
  float tilt_deg;
  float h1, h2;  // m
  float phi;
  float start, step;  // m
  int NS, NM;
  int count;
};

void PrintTo(const VeeCase& c, std::ostream* os) { *os << c.name; }

const VeeCase VEE_CASES[] = {
    {"free space, straight, side by side", false, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.07f, 300, 20,
     12},
    {"free space, tilted, at an angle", false, 35.0f, 0.0f, 0.0f, 37.5f, 0.1f, 0.13f, 200, 15, 10},
    {"ground, tilted, different heights", true, 20.0f, 0.3f, 0.2f, 120.0f, 0.0f, 0.11f, 250, 12,
     10},
};

class VeePaths : public ::testing::TestWithParam<VeeCase> {
 protected:
  // The io units are shared state, and each case opens CURRENT_FILE anew; resetting before and
  // after keeps one case's file from reaching the next.
  void SetUp() override { io::reset(); }
  void TearDown() override { io::reset(); }
};

TEST_P(VeePaths, TheApiGivesTheProgramsRowsFromItsTablesInMemory) {
  const VeeCase& c = GetParam();
  // At this frequency the wavelength is 1 m, so lambda is 1 and the 0.5 m length is half a wave.
  const float f = 0.2997925f, L = 0.5f, diameter = 0.01f;
  mcvee::RadialLine line;
  line.phi = c.phi;
  line.start = c.start;
  line.step = c.step;
  line.mode = 1;
  line.factor = 1.0f;
  line.lambda = 1.0f;
  line.height = c.ground ? c.h1 : 0.0f;
  line.L = L;
  line.a = diameter * 0.5f;
  // The API gets the tilt in degrees and must arrive at the same single-precision radians: 35
  // degrees is about 0.6109.
  mc::engine::vee_arms(c.tilt_deg * 0.01745329f, line.uA, line.uB);
  line.NM = c.NM;
  line.C2 = {0.0f, 0.0f, c.ground ? c.h2 : 0.0f};

  // The program's path: VDICMG, VDICUR and CURCOM through mcvee.cur.
  io::open_direct(io::CURRENT_FILE, testsupport::make_temp_dir("api-vee") + "/mcvee.cur", 76);
  core::Scheduler threads(3);
  const int ground = c.ground ? 1 : 0;
  mcvee::cplx Z11, Z22;
  mcvee::VDICMG(f, {0.0f, 0.0f, line.height}, L, line.a, line.uA, line.uB, c.NS, ground,
                io::CURRENT_FILE, Z11, &threads);
  // The order of the two calls matters where they share the file: the one for C2 comes last, just
  // before VDICUR is run for the same C2.
  mcvee::VDICMG(f, line.C2, L, line.a, line.uA, line.uB, c.NS, ground, io::CURRENT_FILE, Z22,
                &threads);
  mcvee::VDICUR(f, line.C2, L, line.uA, line.uB, c.NM, 1.0f, 0, io::CURRENT_FILE);
  // Over ground a second table is formed, with the flag 1 in place of 0.
  if (c.ground) mcvee::VDICUR(f, line.C2, L, line.uA, line.uB, c.NM, 1.0f, 1, io::CURRENT_FILE);
  // Must come after the tables are written and before loaded_table() is read for the rows.
  mcvee::CURCOM(io::CURRENT_FILE);
  std::vector<float> d(c.count);
  std::vector<double> d_m(c.count);
  // Widening a float to double is exact, so both paths start from identical distances.
  for (int i = 0; i < c.count; ++i) {
    d[i] = mcvee::distance_m(line, mcvee::separation(line, i + 1));
    d_m[i] = d[i];
  }
  std::vector<mc::engine::VeeRow> program(c.count);
  mc::engine::vee_rows(line, mcvee::loaded_table(), Z11, Z22, d.data(), c.count, program.data(),
                       threads);

  mc::VeePair pair;
  // The API takes the full diameter, 0.01 m, where the line above holds the radius, 0.005 m.
  pair.length_m = L;
  pair.diameter_m = diameter;
  pair.tilt_deg = c.tilt_deg;
  pair.frequency_ghz = f;
  pair.self_points = c.NS;
  pair.mutual_points = c.NM;
  pair.ground = c.ground;
  pair.height1_m = c.h1;
  pair.height2_m = c.h2;
  // Set-up on two threads and the sweep on four, against three on the program's side, must not
  // change a bit.
  const mc::VeeCoupling pairing(pair, 2);
  const mc::VeeSweep api = pairing.sweep(c.phi, d_m, 4);
  EXPECT_EQ(bits(api.z11), bits(Z11));
  EXPECT_EQ(bits(api.z22), bits(Z22));
  int results = 0, touching = 0;
  for (int i = 0; i < c.count; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(api.notes[i], program[i].note);
    if (program[i].note != mc::Note::NONE) {
      touching += program[i].note == mc::Note::TOUCHING;
      EXPECT_TRUE(std::isnan(api.zin[i].real()));
      continue;
    }
    ++results;
    EXPECT_EQ(bits(api.z21[i]), bits(program[i].z21));
    EXPECT_EQ(bits(api.coupling_db[i]), bits(program[i].coupling));
    EXPECT_EQ(bits(api.z21_r11[i]), bits(program[i].z21_r11));
    EXPECT_EQ(bits(api.zin[i]), bits(program[i].zin));
  }
  EXPECT_GT(results, 0);
  // Straight dipoles side by side from zero meet at first.
  if (c.start == 0.0f && c.tilt_deg == 0.0f) {
    // Only the first case qualifies; it makes sure that the branch for noted rows is really taken.
    EXPECT_GT(touching, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Api, VeePaths, ::testing::ValuesIn(VEE_CASES));

// ---------------------------------------------------------------------------
// Threads.

mc::VeePair half_wave() {
  mc::VeePair pair;
  pair.length_m = 0.5;
  pair.diameter_m = 0.01;
  pair.frequency_ghz = 0.2997925;
  pair.self_points = 400;
  pair.mutual_points = 25;
  pair.ground = true;
  pair.height1_m = 0.3;
  pair.height2_m = 0.25;
  return pair;
}

std::vector<double> span_m(double first, double step, int n) {
  std::vector<double> d(n);
  // Multiplying by i instead of adding the step repeatedly keeps rounding from piling up along the
  // span.
  for (int i = 0; i < n; ++i) d[i] = first + step * i;
  return d;
}

TEST(ApiThreads, TwoCallersAtOnceGetWhatEachGetsAlone) {
  // Both spans begin at zero distance, so rows without a result are compared too; they end at 1.95
  // m and 0.236 m.
  const std::vector<double> dv = span_m(0.0, 0.05, 40), dp = span_m(0.0, 0.004, 60);
  const mc::PatchLine line{30.0, -1.0, 9};
  const mc::VeeSweep vee_alone = mc::vee(half_wave(), 60.0, dv, 1);
  const mc::PatchSweep rect_alone = mc::rect(0.03, 0.04, 4.8, line, dp, 1);

  // Each thread writes its own element, so no lock is needed. The arrays are declared outside the
  // block because the jthreads join at its closing brace, before the results are read.
  mc::VeeSweep vee_both[2];
  mc::PatchSweep rect_both[2];
  {
    std::jthread a([&] { vee_both[0] = mc::vee(half_wave(), 60.0, dv, 2); });
    std::jthread b([&] { rect_both[0] = mc::rect(0.03, 0.04, 4.8, line, dp, 2); });
    std::jthread c([&] { vee_both[1] = mc::vee(half_wave(), 60.0, dv, 0); });
    std::jthread e([&] { rect_both[1] = mc::rect(0.03, 0.04, 4.8, line, dp, 3); });
  }
  for (const mc::VeeSweep& v : vee_both) {
    EXPECT_EQ(bits(v.z11), bits(vee_alone.z11));
    // Asserted first, since the loop indexes by dv and a shorter result would be read past its
    // end.
    ASSERT_EQ(v.zin.size(), dv.size());
    for (std::size_t i = 0; i < dv.size(); ++i) {
      EXPECT_EQ(v.notes[i], vee_alone.notes[i]);
      EXPECT_EQ(bits(v.zin[i]), bits(vee_alone.zin[i])) << i;
      EXPECT_EQ(bits(v.coupling_db[i]), bits(vee_alone.coupling_db[i])) << i;
    }
  }
  for (const mc::PatchSweep& r : rect_both) {
    ASSERT_EQ(r.y21.size(), dp.size());
    for (std::size_t i = 0; i < dp.size(); ++i) {
      EXPECT_EQ(r.notes[i], rect_alone.notes[i]);
      EXPECT_EQ(bits(r.y21[i]), bits(rect_alone.y21[i])) << i;
    }
  }
}

TEST(ApiThreads, ASetUpPairSweepsFromSeveralThreads) {
  // One const object serves all the callers, so its sweeps must not disturb each other through
  // anything it holds.
  const mc::VeeCoupling pairing(half_wave(), 2);
  const std::vector<double> d = span_m(0.02, 0.07, 25);
  const double angles[3] = {0.0, 45.0, 90.0};
  mc::VeeSweep alone[3], together[3];
  for (int k = 0; k < 3; ++k) alone[k] = pairing.sweep(angles[k], d, 1);
  {
    std::vector<std::jthread> callers;
    for (int k = 0; k < 3; ++k) {
      // k is captured by value because the loop changes it while the threads run; the rest is by
      // reference and outlives them, as the vector joins them when the block ends.
      callers.emplace_back([&, k] { together[k] = pairing.sweep(angles[k], d, 2); });
    }
  }
  for (int k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(bits(together[k].z21[i]), bits(alone[k].z21[i])) << k << " " << i;
    }
  }
}

TEST(ApiErrors, ARefusedValueNamesItsRuleAndNothingIsComputed) {
  // The line and the distance are valid, so each case has one bad value and the message can only
  // be about that.
  const mc::PatchLine line{0.0, 0.0, 9};
  const std::vector<double> d = {0.1};
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"invalid thread count: it must be 0 (every CPU) or 1 to 1024 (got 2000)",
       [&] { mc::disc(0.024, 2.45, line, d, 2000); }},
      {"invalid points in integrals: it must be at most 101 (got 102)",
       [&] {
         mc::square(0.04, 2.45, {0.0, 0.0, 102}, d);
       }},
      {"invalid patch effective length: it must be greater than 0 (got -0.03)",
       [&] { mc::rect(-0.03, 0.04, 4.8, line, d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Reached only if the call returns. An exception of another type isn't caught here, and
      // GoogleTest reports it as a failure of the test.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      // The whole text must match, including the value as the caller gave it: -0.03 in metres, not
      // centimetres.
      EXPECT_EQ(std::string(e.what()), c.what);
    }
  }
}

}  // namespace
