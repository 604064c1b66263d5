// The mcvee sweep and self impedances on several threads: every separation
// gets the value of the serial path to the bit, and whole sessions write the
// same console, listing and current file whatever the number of threads and
// the instruction set.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "field/kernel.h"
#include "io/io.h"
#include "mcvee/current_file.h"
#include "mcvee/program.h"
#include "tests/support/e2e.h"
#include "tests/support/isa.h"
#include "vee/close_in.h"
#include "vee/current.h"
#include "vee/geometry.h"
#include "vee/impedance.h"
#include "vee/sweep.h"

namespace {

using mcvee::cplx;
using mcvee::RVec;

// lambda = 1 m
const float F1M = 0.2997925f;

std::uint64_t bits(cplx z) { return std::bit_cast<std::uint64_t>(z); }

struct LineCase {
  const char* name;
  bool ground;
  float tilt_deg;
  float height2, height1;  // centres of dipoles 2 and 1, m
  float phi;
  float start, step;
  int mode;
  float factor;  // metres per unit in mode 1
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Straight and tilted dipoles, in free space and over ground, with
// separations given in units and in wavelengths, up and down the line; each
// sweep starts where the dipoles meet, which has no finite impedance.
const LineCase LINES[] = {
    {"free space, straight, wavelengths", false, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.05f, 2, 1.0f},
    {"free space, tilted, centimetres", false, 30.0f, 0.0f, 0.0f, 37.5f, 0.0f, 4.0f, 1, 0.01f},
    {"ground, straight, feet down the line", true, 0.0f, 0.25f, 0.25f, 0.0f, 0.0f, -0.3f, 1,
     0.3048f},
    {"ground, tilted, different heights", true, 20.0f, 0.3f, 0.2f, 120.0f, 0.0f, 0.07f, 2, 1.0f},
};
constexpr int COUNT = 43;  // several blocks of any size used here
constexpr int NM = 12;

class McveeParallel : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override {
    io::reset();
    const LineCase& c = GetParam();
    const std::string path = testsupport::make_temp_dir("mcvee-parallel") + "/mcvee.cur";
    io::open_direct(io::CURRENT_FILE, path, 76);
    const float t = c.tilt_deg * 0.01745329f;
    line_.phi = c.phi;
    line_.start = c.start;
    line_.step = c.step;
    line_.mode = c.mode;
    line_.factor = c.factor;
    line_.lambda = 0.2997925f / F1M;
    line_.height = c.height1;
    line_.L = 0.5f;
    line_.uA = {std::cos(t), 0.0f, -std::sin(t)};
    line_.uB = {-std::cos(t), 0.0f, -std::sin(t)};
    line_.NM = NM;
    const RVec C2 = {0.0f, 0.0f, c.height2};
    line_.C2 = C2;
    line_.ground = c.ground ? 1 : 0;
    mcvee::VDICUR(F1M, C2, line_.L, line_.uA, line_.uB, NM, 1.0f, 0, io::CURRENT_FILE);
    if (c.ground) {
      mcvee::VDICUR(F1M, C2, line_.L, line_.uA, line_.uB, NM, 1.0f, 1, io::CURRENT_FILE);
    }
    mcvee::CURCOM(io::CURRENT_FILE);
  }
  void TearDown() override { io::reset(); }

  std::vector<cplx> sweep(int threads, int block) {
    core::Scheduler scheduler(threads);
    std::vector<cplx> Z(COUNT, cplx(-7.0f, -7.0f));
    for (int first = 1; first <= COUNT; first += block) {
      mcvee::compute_separations(line_, mcvee::loaded_table(), first,
                                 std::min(block, COUNT - first + 1), Z.data() + (first - 1),
                                 scheduler);
    }
    return Z;
  }
  mcvee::RadialLine line_;
};

TEST_P(McveeParallel, SerialPathIsTheMutualImpedanceAtEachCentre) {
  // Dipole 1 at R(i) = (i - 1) step + start along the line, distance in
  // metres by the unit factor or the wavelength, height kept; the impedance
  // that of the integral at that centre, close to the plain integral's, or
  // where the wires come within a few segments, the converged integral.
  const LineCase& c = GetParam();
  const std::vector<cplx> serial = sweep(1, COUNT);
  int sampled = 0;
  for (int i = 1; i <= COUNT; ++i) {
    const float R = static_cast<float>(i - 1) * c.step + c.start;
    EXPECT_EQ(mcvee::separation(line_, i), R);
    const float d = c.mode == 1 ? R * c.factor : line_.lambda * R;
    const RVec C1 = {d * std::cos(c.phi * 0.01745329f), d * std::sin(c.phi * 0.01745329f),
                     c.height1};
    // Wires that meet (the coincident centres at the start, or collinear
    // dipoles overlapping) have no finite impedance; over ground at two
    // heights the dipoles do not meet.
    const bool meet = mcvee::axis_distance(C1, line_.C2, 0.5f, line_.uA, line_.uB) == 0.0;
    EXPECT_EQ(meet, !std::isfinite(serial[i - 1].real()) || !std::isfinite(serial[i - 1].imag()))
        << "separation " << i;
    if (mcvee::wires_near(C1, line_.C2, 0.5f, line_.uA, line_.uB, NM, c.ground)) {
      const cplx converged = mcvee::converged_mutual(C1, line_.C2, 0.5f, line_.uA, line_.uB,
                                                     mcvee::CURRENP.AK, c.ground);
      if (!meet) {
        ASSERT_EQ(bits(serial[i - 1]), bits(converged)) << "separation " << i;
      }
      continue;
    }
    cplx Z, plain;
    mcvee::VDIMUC(mcvee::loaded_table(), C1, 0.5f, 0.5f, line_.uA, line_.uB, NM, Z);
    mcvee::VDIMUC_PLAIN(mcvee::loaded_table(), C1, 0.5f, 0.5f, line_.uA, line_.uB, NM, plain);
    ASSERT_EQ(bits(serial[i - 1]), bits(Z)) << "separation " << i;
    ASSERT_LT(std::abs(Z - plain), 2e-5f * std::abs(plain)) << "separation " << i;
    ++sampled;
  }
  EXPECT_GT(sampled, COUNT / 2);
  EXPECT_EQ(c.height1 == c.height2, !std::isfinite(serial[0].real()));
}

TEST_P(McveeParallel, ThreadsGiveTheSerialValuesBitForBit) {
  const std::vector<cplx> serial = sweep(1, COUNT);
  struct Run {
    int threads, block;
  };
  for (const Run& r :
       {Run{2, COUNT}, Run{3, 7}, Run{8, 5}, Run{16, COUNT}, Run{0, 12}, Run{64, 4}}) {
    const std::vector<cplx> threaded = sweep(r.threads, r.block);
    for (int i = 0; i < COUNT; ++i) {
      ASSERT_EQ(bits(threaded[i]), bits(serial[i]))
          << r.threads << " threads, blocks of " << r.block << ", separation " << i + 1;
    }
  }
  // The loaded table is left as it was.
  EXPECT_EQ(mcvee::CURRENP.N, (GetParam().ground ? 4 : 2) * NM);
}

// The self impedances of a straight dipole with enough points that the
// test points are shared out in many blocks, in free space and over ground
// (at 0.25 m), in a current file of their own.
class McveeSelfImpedance : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    const std::string path = testsupport::make_temp_dir("mcvee-self") + "/mcvee.cur";
    io::open_direct(io::CURRENT_FILE, path, 76);
  }
  void TearDown() override { io::reset(); }
  static cplx self(core::Scheduler* threads, int ground) {
    const RVec C = {0.0f, 0.0f, 0.25f}, uA = {1, 0, 0}, uB = {-1, 0, 0};
    cplx Z;
    mcvee::VDICMG(F1M, C, 0.5f, 0.005f, uA, uB, 700, ground, io::CURRENT_FILE, Z, threads);
    return Z;
  }
};

TEST_F(McveeSelfImpedance, TheSameOnAnyNumberOfThreads) {
  for (int ground : {0, 1}) {
    const cplx serial = self(nullptr, ground);
    EXPECT_NEAR(serial.real(), ground ? 85.6 : 73.1, 0.1) << ground;
    for (int n : {1, 2, 3, 7, 16}) {
      core::Scheduler threads(n);
      EXPECT_EQ(bits(self(&threads, ground)), bits(serial)) << n << " threads, ground " << ground;
    }
  }
}

// On each instruction set, to the bit of the one the kernel takes by
// default, on all threads.
class McveeSelfImpedanceSet : public testsupport::IsaTest<McveeSelfImpedance> {};

TEST_P(McveeSelfImpedanceSet, TheSameOnThisInstructionSet) {
  for (int ground : {0, 1}) {
    const cplx serial = self(nullptr, ground);
    core::Scheduler threads(0);
    field::use_kernel_isa(GetParam());
    EXPECT_EQ(bits(self(&threads, ground)), bits(serial)) << field::isa_name(GetParam());
    field::use_kernel_isa(default_isa());
  }
}

INSTANTIATE_TEST_SUITE_P(Isa, McveeSelfImpedanceSet, testing::ValuesIn(field::ALL_ISAS),
                         testsupport::isa_param_name);

INSTANTIATE_TEST_SUITE_P(Lines, McveeParallel, ::testing::ValuesIn(LINES),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return "line" + std::to_string(info.index);
                         });

// ---------------------------------------------------------------------------
// Whole sessions in this process on a chosen number of threads, against
// each other and against the real program.

using testsupport::records;

struct Output {
  int status = -1;
  std::string console, listing, current;
};

class McveeSessionThreads : public ::testing::Test {
 protected:
  void SetUp() override { home_ = std::filesystem::current_path(); }
  void TearDown() override {
    io::reset();
    std::filesystem::current_path(home_);
  }

  Output in_process(const std::string& answers, int threads) {
    core::Scheduler scheduler(threads);
    return in_process(answers, scheduler);
  }
  Output in_process(const std::string& answers, core::Scheduler& scheduler) {
    const std::string dir = testsupport::make_temp_dir("mcvee-threads");
    testsupport::write_file(dir + "/run.par", answers);
    std::filesystem::current_path(dir);
    std::istringstream keyboard("1\nrun.par\n");
    std::ostringstream console;
    io::reset();
    io::set_keyboard(&keyboard);
    io::set_console(&console);
    Output o;
    o.status = io::run_program([&scheduler] { mcvee::run(scheduler); });
    io::reset();
    std::filesystem::current_path(home_);
    o.console = console.str();
    o.listing = testsupport::read_file(dir + "/mcvee.out");
    o.current = testsupport::read_file(dir + "/mcvee.cur");
    return o;
  }
  Output program(const std::string& answers) {
    const std::string dir = testsupport::make_temp_dir("mcvee-threads");
    testsupport::write_file(dir + "/run.par", answers);
    const testsupport::RunResult r =
        testsupport::run(testsupport::exe_path("mcvee"), dir, "1\nrun.par\n");
    EXPECT_EQ("", testsupport::without_warnings(r.err));
    return {r.status, r.out, testsupport::read_file(dir + "/mcvee.out"),
            testsupport::read_file(dir + "/mcvee.cur")};
  }
  std::filesystem::path home_;
};

void expect_same(const Output& a, const Output& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.console, b.console) << what;
  EXPECT_EQ(a.listing, b.listing) << what;
  EXPECT_EQ(a.current, b.current) << what;
}

TEST_F(McveeSessionThreads, SameConsoleListingAndCurrentFileOnAnyNumberOfThreads) {
  struct Session {
    const char* name;
    std::string answers;
    int rows;  // listed separations, each with numbers or a note
  };
  const Session sessions[] = {
      {"free space",
       "0.5\n4\n0.01\n0\n0.2997925\n40\n15\nn\n"
       "90\n0 3 0.05\n2\ny\nn\n"     // 61 separations, the first where the dipoles meet
       "30\n0.1 2.0 0.1\n1\ny\nn\n"  // 20
       "0\n0.3 3 0.25\n2\nn\nn\n"    // unlisted
       "45\n3 1 -0.5\n2\ny\nn\n"     // 5, downward
       "-1\n",
       61 + 20 + 5},
      {"ground, tilted, centimetres",
       "50\n3\n1\n25\n0.2997925\n40\n12\ny\n25 40\n"
       "90\n0 300 7\n1\ny\nn\n"      // 44: 300/7 has the fraction 0.86, so 301 too
       "45\n0.5 2.9 0.5\n2\ny\nn\n"  // 6
       "10\n1 2 0\n",                // the zero step
       44 + 6},
  };
  for (const Session& s : sessions) {
    const Output serial = in_process(s.answers, 1);
    ASSERT_EQ(0, serial.status) << s.name;
    // Every listed separation is in the listing, with a result or a note.
    int rows = 0;
    for (const std::string& rec : records(serial.listing)) {
      if (rec.size() > 9 && rec[5] == '.' && (rec.size() == 70 || rec.find("  no result") == 9)) {
        ++rows;
      }
    }
    EXPECT_EQ(rows, s.rows) << s.name;
    for (int threads : {2, 7, 0}) {
      expect_same(in_process(s.answers, threads), serial,
                  std::string(s.name) + ", " + std::to_string(threads) + " threads");
    }
    // The program itself runs on all cores.
    expect_same(program(s.answers), serial, std::string(s.name) + ", the program");
  }
}

TEST_F(McveeSessionThreads, AThreadThatCannotStartLeavesTheOthersTheSweep) {
  const std::string answers =
      "0.5\n4\n0.01\n0\n0.2997925\n40\n15\nn\n"
      "90\n0.1 3 0.05\n2\ny\nn\n"
      "-1\n";
  int started = 0;
  core::Scheduler scheduler(6, [&](std::function<void()> loop) {
    if (++started > 2) throw std::system_error(EAGAIN, std::generic_category(), "no threads");
    return std::thread(std::move(loop));
  });
  ASSERT_EQ(scheduler.threads(), 3);
  expect_same(in_process(answers, scheduler), in_process(answers, 1), "two workers of five");
}

}  // namespace
