// Whole mcvee sessions, run as the real program: self impedances, radial
// lines, listing rows, the stops, the checks on the sweep answers and the
// plot offers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "mcvee_filament.h"
#include "tests/support/e2e.h"

namespace {

using mcvee_reference::filament_mutual;

using cd = std::complex<double>;
using testsupport::crlf;
using testsupport::read_file;

using testsupport::records;

double field_value(const std::string& line, std::size_t at, std::size_t w, const std::regex& form) {
  const std::string f = line.substr(at, w);
  EXPECT_TRUE(std::regex_match(f, form)) << "field \"" << f << "\" of \"" << line << "\"";
  return std::stod(f);
}

const std::regex FIXED3(" *-?[0-9]+\\.[0-9]{3}");
const std::regex FIXED2(" *-?[0-9]+\\.[0-9]{2}");
const std::regex SCI4(" *-?[0-9]\\.[0-9]{4}E[-+][0-9]{2}");

// One listing row: separation, coupling dB, Re and Im of Z21/R11, Re and Im
// of Zin, in fixed(9,3) fixed(11,3) sci(13,4) sci(12,4) sci(13,4) sci(12,4).
struct Row {
  double R, dB, r21, x21, rin, xin;
};
Row parse_row(const std::string& line) {
  EXPECT_EQ(line.size(), 70u) << line;
  if (line.size() != 70u) return {};
  return {field_value(line, 0, 9, FIXED3), field_value(line, 9, 11, FIXED3),
          field_value(line, 20, 13, SCI4), field_value(line, 33, 12, SCI4),
          field_value(line, 45, 13, SCI4), field_value(line, 58, 12, SCI4)};
}

// " Self impedance of dipole n: " fixed(8,2) fixed(8,2)
cd parse_self(const std::string& line, int n) {
  const std::string prefix = " Self impedance of dipole " + std::to_string(n) + ": ";
  EXPECT_EQ(line.substr(0, prefix.size()), prefix);
  EXPECT_EQ(line.size(), prefix.size() + 16) << line;
  if (line.size() != prefix.size() + 16) return {};
  return {field_value(line, prefix.size(), 8, FIXED2),
          field_value(line, prefix.size() + 8, 8, FIXED2)};
}

// What a row must show for the mutual impedance Z21 with self impedances
// Z11 = Z22 (conjugate terminations), in double precision.
void expect_row(const Row& row, double R, cd Z11, cd Z21, double tolZ) {
  const double R11 = Z11.real();
  const cd D = 4 * R11 * R11 - Z21 * Z21;
  const double dB = 10 * std::log10(4 * R11 * R11 * std::norm(Z21) / std::norm(D));
  const cd Zin = Z11 - Z21 * Z21 / (2 * R11);
  EXPECT_NEAR(row.R, R, 5e-4);
  EXPECT_NEAR(row.dB, dB, 8.7 * tolZ / std::abs(Z21) + 1e-3) << "at " << R;
  EXPECT_NEAR(row.r21, Z21.real() / R11, tolZ / R11 + 1e-4 * std::abs(row.r21)) << "at " << R;
  EXPECT_NEAR(row.x21, Z21.imag() / R11, tolZ / R11 + 1e-4 * std::abs(row.x21)) << "at " << R;
  const double tolin = 2 * std::abs(Z21) * tolZ / R11 + 0.01;
  EXPECT_NEAR(row.rin, Zin.real(), tolin) << "at " << R;
  EXPECT_NEAR(row.xin, Zin.imag(), tolin) << "at " << R;
}

// The console, record by record: a text is compared exactly, a function
// checks the record it is given.
using Expect = std::variant<std::string, std::function<void(const std::string&)>>;

void expect_console(const std::string& out, const std::vector<Expect>& want) {
  const std::vector<std::string> got = records(out);
  ASSERT_EQ(got.size(), want.size()) << out;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (const auto* s = std::get_if<std::string>(&want[i])) {
      EXPECT_EQ(got[i], *s) << "record " << i;
    } else {
      SCOPED_TRACE("record " + std::to_string(i) + ": " + got[i]);
      std::get<1>(want[i])(got[i]);
    }
  }
}

// The records of the listing after its header, and the console records
// that the sweep writes to both: the self impedances, radial-line headers
// and rows.
std::vector<std::string> listing_tail(const std::string& listing, std::size_t header_lines) {
  std::vector<std::string> r = records(listing);
  return {r.begin() + static_cast<std::ptrdiff_t>(std::min(header_lines, r.size())), r.end()};
}
std::vector<std::string> shared_records(const std::string& out) {
  std::vector<std::string> r;
  for (const std::string& s : records(out)) {
    const bool row = s.size() >= 9 && std::regex_match(s.substr(0, 9), FIXED3);
    if (s.rfind(" Self impedance", 0) == 0 || s.rfind(" Angle of Radial", 0) == 0 ||
        s.rfind(" Distances", 0) == 0 || s.rfind("   Radius", 0) == 0 || row) {
      r.push_back(s);
    }
  }
  return r;
}

const char* const TABLE_HEAD = "   Radius   Coupling dB   Mutual Impedance         Input Impedance";

class McveeSweep : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::make_temp_dir("mcvee-sweep"); }
  testsupport::RunResult run_file(const std::string& answers) {
    testsupport::write_file(dir_ + "/run.par", answers);
    return testsupport::run(testsupport::exe_path("mcvee"), dir_, "1\nrun.par\n");
  }
  testsupport::RunResult run_keyboard(const std::string& answers) {
    return testsupport::run(testsupport::exe_path("mcvee"), dir_, "0\n" + answers);
  }
  std::string listing() { return read_file(dir_ + "/mcvee.out"); }
  std::string dir_;
};

// The start of a parameter-file session of half-wave dipoles at lambda = 1 m
// without ground, as the console shows it.
std::vector<Expect> free_space_start(int NS, int NM) {
  return {" Mutual coupling between identical Vee Dipoles",
          " Enter input: 0 keyboard, 1 file  Enter Resonant length  0.5",
          " Enter units: 1 in., 2 ft., 3 cm, 4 m  4",
          " Enter element diameter  0.01",
          " Enter element tilt  0.0",
          " Enter frequency (GHz)  0.2997925",
          " Enter points in self integrals  " + std::to_string(NS),
          " Enter points in mutual integrals  " + std::to_string(NM),
          " Dipoles over ground plane? n                   "};
}
std::string free_space_answers(int NS, int NM) {
  return "0.5\n4\n0.01\n0\n0.2997925\n" + std::to_string(NS) + "\n" + std::to_string(NM) + "\nn\n";
}

TEST_F(McveeSweep, FreeSpaceSessionListsTheCheckValues) {
  auto r = run_file(free_space_answers(100, 10) +
                    "90\n0 0.5 0.25\n2\ny\nn\n"  // side by side, in wavelengths
                    "0\n1 1 1\n1\ny\nn\n"        // collinear, in metres
                    "-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  cd Z11;
  auto self = [&](int n) {
    return [&Z11, n](const std::string& s) {
      const cd Z = parse_self(s, n);
      // N = 100 points per arm: 73.1 + j3.9 ohm
      EXPECT_NEAR(Z.real(), 73.1, 0.06);
      EXPECT_NEAR(Z.imag(), 3.9, 0.06);
      if (n == 1)
        Z11 = Z;
      else
        EXPECT_EQ(Z, Z11);
    };
  };
  auto row = [&](double R, cd Z21) {
    return [&Z11, R, Z21](const std::string& s) { expect_row(parse_row(s), R, Z11, Z21, 0.006); };
  };
  std::vector<Expect> want = free_space_start(100, 10);
  const std::vector<Expect> rest = {
      self(1),
      self(2),
      " E plane along X axis",
      " Enter Phi(<0 stop)  90.0",
      " Enter Center Separation Start,Stop,Step  0.0 0.5 0.25",
      " Center Separation: 1 dimensions, 2 wavelengths  2",
      " List? y                   ",
      " Angle of Radial Line =   90.00",
      " Distances in wavelengths",
      TABLE_HEAD,
      "    0.000  no result: the elements touch or overlap",
      row(0.25, {40.82, -28.36}),
      row(0.5, {-12.55, -29.95}),
      " Any plots? n                   ",
      " E plane along X axis",
      " Enter Phi(<0 stop)  0.0",
      " Enter Center Separation Start,Stop,Step  1.0 1.0 1.0",
      " Center Separation: 1 dimensions, 2 wavelengths  1",
      " List? y                   ",
      " Angle of Radial Line =    0.00",
      " Distances  m. ",
      TABLE_HEAD,
      row(1.0, {-4.12, -0.73}),
      " Any plots? n                   ",
      " E plane along X axis",
      " Enter Phi(<0 stop)  -1.0",
      "Stop - Program terminated.",
  };
  want.insert(want.end(), rest.begin(), rest.end());
  expect_console(r.out, want);
  // The listing holds the same records after its six header lines.
  EXPECT_EQ(listing_tail(listing(), 6), shared_records(r.out));
}

TEST_F(McveeSweep, GroundSessionInCentimetres) {
  // Both dipoles 25 cm over ground, 50 cm apart side by side.
  auto r = run_file("50\n3\n1\n0\n0.2997925\n100\n20\ny\n25 25\n90\n50 50 1\n1\ny\nn\n-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  const cd image_self = filament_mutual(0, 0.5);                                // image 2h away
  const cd Z21 = filament_mutual(0, 0.5) - filament_mutual(0, std::sqrt(0.5));  // and its image
  cd Z11;
  auto self = [&](int n) {
    return [&Z11, n, image_self](const std::string& s) {
      const cd Z = parse_self(s, n);
      EXPECT_NEAR(Z.real(), 73.1 - image_self.real(), 0.07);  // about 85.6
      EXPECT_NEAR(Z.imag(), 3.9 - image_self.imag(), 0.07);
      if (n == 1) Z11 = Z;
    };
  };
  expect_console(r.out,
                 {" Mutual coupling between identical Vee Dipoles",
                  " Enter input: 0 keyboard, 1 file  Enter Resonant length  50.0",
                  " Enter units: 1 in., 2 ft., 3 cm, 4 m  3",
                  " Enter element diameter  1.0",
                  " Enter element tilt  0.0",
                  " Enter frequency (GHz)  0.2997925",
                  " Enter points in self integrals  100",
                  " Enter points in mutual integrals  20",
                  " Dipoles over ground plane? y                   ",
                  " Enter heights (1,2)  25.0 25.0",
                  self(1),
                  self(2),
                  " E plane along X axis",
                  " Enter Phi(<0 stop)  90.0",
                  " Enter Center Separation Start,Stop,Step  50.0 50.0 1.0",
                  " Center Separation: 1 dimensions, 2 wavelengths  1",
                  " List? y                   ",
                  " Angle of Radial Line =   90.00",
                  " Distances  cm ",
                  TABLE_HEAD,
                  [&](const std::string& s) { expect_row(parse_row(s), 50.0, Z11, Z21, 0.02); },
                  " Any plots? n                   ",
                  " E plane along X axis",
                  " Enter Phi(<0 stop)  -1.0",
                  "Stop - Program terminated."});
  EXPECT_EQ(listing_tail(listing(), 8), shared_records(r.out));
}

// The separation column of every radial line of a session, in order.
std::vector<std::vector<double>> separations(const std::string& out) {
  std::vector<std::vector<double>> lines;
  for (const std::string& s : records(out)) {
    if (s.rfind(" Angle of Radial", 0) == 0) lines.emplace_back();
    if (s.size() == 70 && std::regex_match(s.substr(0, 9), FIXED3)) {
      lines.back().push_back(std::stod(s.substr(0, 9)));
    }
  }
  return lines;
}

TEST_F(McveeSweep, SeparationCountsAndTheZeroStep) {
  auto r = run_file(free_space_answers(20, 2) +
                    "90\n0.5 3 0.5\n2\ny\nn\n"
                    "90\n0.5 2.9 0.5\n2\ny\nn\n"
                    "90\n1 0 0.5\n2\ny\nn\n"
                    "90\n3 1 -0.5\n2\ny\nn\n"
                    "45\n1 2 0\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::vector<double>> want = {
      {0.5, 1, 1.5, 2, 2.5, 3}, {0.5, 1, 1.5, 2, 2.5, 3}, {}, {3, 2.5, 2, 1.5, 1}};
  EXPECT_EQ(separations(r.out), want);
  // The zero step ends the run right after its answer.
  const std::string end = crlf(
      " Enter Phi(<0 stop)  45.0\n"
      " Enter Center Separation Start,Stop,Step  1.0 2.0 0.0\n"
      "Stop - Program terminated.\n");
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(end, r.out.substr(r.out.size() - end.size()));
}

TEST_F(McveeSweep, NegativeAngleStopsAfterTheSelfImpedances) {
  auto r = run_file(free_space_answers(20, 3) + "-0.5\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> console = records(r.out);
  ASSERT_EQ(console.size(), 14u);
  EXPECT_EQ(console[11], " E plane along X axis");
  EXPECT_EQ(console[12], " Enter Phi(<0 stop)  -0.5");
  EXPECT_EQ(console[13], "Stop - Program terminated.");
  const std::vector<std::string> tail = listing_tail(listing(), 6);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0], console[9]);
  EXPECT_EQ(tail[1], console[10]);
  // 20 points per arm: 73.1 - j9.4e4 ohm, whose reactance overflows fixed(8,2).
  ASSERT_EQ(tail[0].size(), 45u);
  EXPECT_EQ(tail[0].substr(0, 29), " Self impedance of dipole 1: ");
  EXPECT_NEAR(std::stod(tail[0].substr(29, 8)), 73.1, 0.1);
  EXPECT_EQ(tail[0].substr(37), "********");
}

TEST_F(McveeSweep, UnlistedSweepStillFeedsThePlots) {
  // No header and no rows, yet the plot dialogue sees the sweep: its limits
  // line shows the separations and the normalized resistance of the sweep.
  auto r =
      run_file(free_space_answers(100, 10) +
               "90\n0.25 0.5 0.25\n2\nno\n"
               "y\nn\ny\n0 1 0.25\n-1 1 0.5\nres.plt\nSeparation\nR21/R11\nn\nn\n5 1\n1\nn\nn\n"
               "90\n1 0 0.5\n2\nn\ny\nn\nn\nn\n"  // an empty sweep asks the questions too
               "-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("Angle of Radial")) << r.out;
  EXPECT_EQ(listing_tail(listing(), 6).size(), 2u);
  const std::vector<std::string> c = records(r.out);
  auto at = [&](const std::string& rec) { return std::find(c.begin(), c.end(), rec) - c.begin(); };
  const auto any = at(" Any plots? y                   ");
  ASSERT_LT(any + 3, static_cast<long>(c.size()));
  EXPECT_EQ(c[any + 1], " Plot coupling? n                   ");
  EXPECT_EQ(c[any + 2], " Plot normalized resistance? y                   ");
  ASSERT_EQ(c[any + 3].substr(0, 17), " X axis limits:  ");
  EXPECT_NEAR(std::stod(c[any + 3].substr(16, 13)), 0.25, 1e-6);
  EXPECT_NEAR(std::stod(c[any + 3].substr(29, 13)), 0.5, 1e-6);
  const auto ylim = at(" Enter X axis: start,stop,label increment  0.0 1.0 0.25") + 1;
  ASSERT_EQ(c[ylim].substr(0, 17), " Y axis limits:  ");
  // R21/R11 at 0.5 and 0.25 wavelengths: -12.55/73.1 and 40.82/73.1.
  EXPECT_NEAR(std::stod(c[ylim].substr(16, 13)), -12.55 / 73.1, 1e-3);
  EXPECT_NEAR(std::stod(c[ylim].substr(29, 13)), 40.82 / 73.1, 1e-3);
  EXPECT_NE(c.end(),
            std::find(c.begin(), c.end(), " Plot normalized reactance? n                   "));
  EXPECT_TRUE(testsupport::file_exists(dir_ + "/res.plt"));
  // The empty sweep: all three questions.
  const std::string empty = crlf(
      " Enter Center Separation Start,Stop,Step  1.0 0.0 0.5\n"
      " Center Separation: 1 dimensions, 2 wavelengths  2\n"
      " List? n                   \n"
      " Any plots? y                   \n"
      " Plot coupling? n                   \n"
      " Plot normalized resistance? n                   \n"
      " Plot normalized reactance? n                   \n"
      " E plane along X axis\n");
  EXPECT_NE(std::string::npos, r.out.find(empty)) << r.out;
  EXPECT_HP2XX_ACCEPTS(dir_ + "/res.plt");
}

TEST_F(McveeSweep, KeyboardAsksAgainForAnUnusableSweepOrMode) {
  // At most 1001 separations: 0..1000 step 1 is 1001 of them, 0..1001 is one
  // too many. A mode other than 1 or 2 is asked again.
  auto r = run_keyboard(
      "0.5\n4\n0.01\n0\n0.2997925\n5\n1\nn\n"
      "0\n0 1001 1\n0 1000 1\n3\n2\nn\nn\n"
      "-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find(crlf(" Enter Center Separation Start,Stop,Step "
                            " Invalid center separations: the sweep has 1002 separations, at "
                            "most 1001 fit\n"
                            " Enter Center Separation Start,Stop,Step "
                            " Center Separation: 1 dimensions, 2 wavelengths "
                            " Invalid separation mode: it must be 1 or 2 (got 3)\n"
                            " Center Separation: 1 dimensions, 2 wavelengths "
                            " List?  Any plots? ")))
      << r.out;
}

TEST_F(McveeSweep, ParameterFileEndsOnAnUnusableAnswer) {
  struct Case {
    const char* sweep;
    const char* what;
    const char* line;
  };
  for (const Case& c : {Case{"0 2000 1\n", "invalid center separations", "line 10"},
                        Case{"0 1 1\n0\n", "invalid separation mode", "line 11"}}) {
    auto r = run_file(free_space_answers(5, 1) + "0\n" + c.sweep + "1\nn\nn\n-1\n");
    EXPECT_EQ(2, r.status) << c.what;
    EXPECT_NE(std::string::npos, r.err.find(c.what)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("'run.par', " + std::string(c.line))) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Stop - Program")) << c.what;
  }
}

TEST_F(McveeSweep, SweepOfTheMostSeparations) {
  auto r = run_file(free_space_answers(5, 1) + "0\n1 1001 1\n2\ny\nn\n-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  const auto lines = separations(r.out);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 1001u);
  EXPECT_EQ(lines[0].front(), 1.0);
  EXPECT_EQ(lines[0].back(), 1001.0);
}

TEST_F(McveeSweep, NonPositiveSelfResistanceEndsAfterListingIt) {
  // A wire as thick as the dipole is long: the self resistance comes out
  // negative, so no coupling can be referred to it.
  auto r = run_file("0.5\n4\n1\n0\n0.2997925\n3\n3\nn\n90\n1 2 1\n1\nn\nn\n-1\n");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("self impedance of dipole 1")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("positive self resistance")) << r.err;
  const std::vector<std::string> tail = listing_tail(listing(), 6);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_LT(parse_self(tail[0], 1).real(), 0.0);
  EXPECT_EQ(tail[1].substr(0, 29), " Self impedance of dipole 2: ");
  const std::vector<std::string> console = records(r.out);
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(console[console.size() - 2], tail[0]);
  EXPECT_EQ(console.back(), tail[1]);
}

// Collinear half-wave dipoles whose tips overlap, or come within one wire
// diameter (10 mm), touch; a separation too large for single precision has
// no finite impedance, and says so.
TEST_F(McveeSweep, TouchingAndUnreachableSeparationsGetTheirNotes) {
  auto r = run_file(free_space_answers(20, 10) +
                    "0\n0.499 0.520 0.007\n1\ny\nn\n"  // tips overlap, 6 mm, 13 mm, 20 mm apart
                    "90\n1e30 1e30 1\n1\ny\nn\n"
                    "-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> rows = listing_tail(listing(), 6);
  auto at = [&rows](const std::string& start) {
    for (const std::string& row : rows) {
      if (row.rfind(start, 0) == 0) return row;
    }
    return std::string("no row ") + start;
  };
  EXPECT_EQ(at("    0.499"), "    0.499  no result: the elements touch or overlap");
  EXPECT_EQ(at("    0.506"), "    0.506  no result: the elements touch or overlap");
  EXPECT_EQ(at("    0.513").size(), 70u) << at("    0.513");
  EXPECT_EQ(at("    0.520").size(), 70u) << at("    0.520");
  EXPECT_EQ(at("*********"), "*********  no result: the impedance is not finite");
}

// Close in, the wires of dipoles longer than 100 wavelengths would take too
// long to integrate converged: side by side 10 m apart, within four
// segments (150.5 m / 20 = 7.5 m each) of each other, the row says so;
// 40 m apart it gets the sampled numbers.
TEST_F(McveeSweep, CloseInRowsOfAVeryLongDipoleGetANote) {
  auto r = run_file("150.5\n4\n0.01\n0\n0.2997925\n50\n10\nn\n90\n10 40 30\n1\ny\nn\n-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> rows = listing_tail(listing(), 6);
  ASSERT_EQ(rows.size(), 7u) << listing();
  EXPECT_EQ(rows[5], "   10.000  no result: wires too close for so long a dipole");
  EXPECT_EQ(rows[6].rfind("   40.000", 0), 0u) << rows[6];
  EXPECT_EQ(rows[6].size(), 70u) << rows[6];
}

// The self reactance needs segments shorter than about a quarter of the
// wire radius: with L = 50 cm and a = 1 mm that takes 2 L / a = 1000 points
// per arm; fewer give a warning on standard error, nothing on the console.
TEST_F(McveeSweep, SegmentsTooLongForTheSelfReactanceAreWarnedOf) {
  auto session = [this](int NS) {
    return run_file("50\n3\n0.2\n0\n0.3\n" + std::to_string(NS) + "\n10\nn\n-1\n");
  };
  const testsupport::RunResult coarse = session(300);
  ASSERT_EQ(0, coarse.status) << coarse.err;
  EXPECT_EQ(coarse.err,
            "warning: the segments of the self integrals (0.00083333335 m) are longer than a "
            "quarter of the wire radius (0.00025 m), so the self reactance has not converged; "
            "1000 points in self integrals would do\r\n");
  EXPECT_EQ(std::string::npos, coarse.out.find("warning"));
  const testsupport::RunResult fine = session(1000);
  ASSERT_EQ(0, fine.status) << fine.err;
  EXPECT_EQ("", fine.err);
}

// Three points per arm of the mutual integral miss the converged coupling
// of side-by-side half-wave dipoles (by 0.2 dB at 2.25 wavelengths); twenty do not. Standard error
// says so.
TEST_F(McveeSweep, TooFewMutualPointsAreWarnedOf) {
  auto session = [this](int NM) {
    return run_file(free_space_answers(200, NM) + "90\n0.25 3 0.25\n2\nn\nn\n-1\n");
  };
  const testsupport::RunResult coarse = session(3);
  ASSERT_EQ(0, coarse.status) << coarse.err;
  EXPECT_GT(testsupport::sampling_warning_db(coarse.err, 3, "points in mutual integrals"), 0.1);
  const testsupport::RunResult fine = session(20);
  ASSERT_EQ(0, fine.status) << fine.err;
  EXPECT_EQ("", fine.err);
}

}  // namespace
