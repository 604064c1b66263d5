// mcsqr and mccirc run as the real programs from parameter files: the whole
// console transcript, the listing and one plot each.
//
// The rows are checked number by number. The mutual admittance (or, with a
// polarization, those of the two modes) comes from the element model
// (checked on its own against an independent reaction sum in the patch
// tests); everything the program does with it is recomputed
// here in double precision: the separations, the distances and the (x, y)
// of the second patch, G (the power the square's perimeter current radiates,
// from its far field; the disc's self-term table), the normalized
// admittance, the coupling of the two-port (through the polarization
// networks when there is one) and the rows left out where the patches meet.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "io/io.h"
#include "patch/circle.h"
#include "patch/square.h"
#include "patchprog/driver.h"
#include "tests/support/e2e.h"
#include "tests/support/four_port.h"
#include "tests/support/patch_far_field.h"
#include "tests/support/self_term_tables.h"

namespace {

using testsupport::crlf;
using testsupport::read_file;

// ---------------------------------------------------------------------------
// What a row must show.

struct Row {
  double R;
  bool touching;
  double db, re, im;
};

// The self term from the self-term tables, by Lagrange interpolation
// through the three rows around x.
double table_g(const std::vector<double>& X, const std::vector<double>& Rt, double x) {
  const int N = static_cast<int>(X.size());
  int first = 0;
  while (first + 3 < N && x >= X[first + 2]) ++first;
  double v = 0;
  for (int j = 0; j < 3; ++j) {
    double t = Rt[first + j];
    for (int l = 0; l < 3; ++l) {
      if (l != j) t *= (x - X[first + l]) / (X[first + j] - X[first + l]);
    }
    v += t;
  }
  return 4.0 / (v * v);
}

using testsupport::CI_RT;
using testsupport::CI_X;

struct Sweep {
  double phi;  // degrees
  double start, step;
  int count;
  double to_cm;  // centimetres per separation unit
  // Whether the patches meet, and Y21, for the second patch at (x, y) cm.
  std::function<bool(double, double)> meet;
  std::function<std::complex<double>(float, float)> y21;
  // A polarization p /= 0 takes the mutual admittances of the modes
  // instead, through the polarization networks.
  double p = 0.0;
  std::function<patch::ModeMutuals(float, float)> modes = {};
};

std::vector<Row> expected_rows(const Sweep& s, double G) {
  std::vector<Row> rows;
  for (int i = 0; i < s.count; ++i) {
    Row r{};
    r.R = s.start + i * s.step;
    const double d = r.R * s.to_cm;
    const double x = d * std::cos(s.phi * 0.01745329), y = d * std::sin(s.phi * 0.01745329);
    r.touching = s.meet(x, y);
    if (!r.touching && s.p != 0.0) {
      const patch::ModeMutuals M = s.modes(static_cast<float>(x), static_cast<float>(y));
      const patch::ModeMutuals Mt = {{{M[0][0], M[1][0]}, {M[0][1], M[1][1]}}};
      const testsupport::PolarizedPair pair =
          testsupport::polarized_pair(testsupport::four_port(M, Mt, G), G, s.p);
      const std::complex<double> n = pair.Y[1][0] / pair.Y[0][0];
      r.db = pair.coupling_db;
      r.re = n.real();
      r.im = n.imag();
    } else if (!r.touching) {
      const std::complex<double> y21 = s.y21(static_cast<float>(x), static_cast<float>(y));
      // Two equal ports loaded by G: 10 log10(4 G^2 |y|^2 / |4 G^2 - y^2|^2).
      const std::complex<double> g2(4 * G * G, 0);
      r.db = 10 * std::log10(4 * G * G * std::norm(y21) / std::norm(g2 - y21 * y21));
      r.re = y21.real() / G;
      r.im = y21.imag() / G;
    }
    rows.push_back(r);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Comparing records. An expected record is either exact text or one that
// carries numbers of the computation, checked within the last printed digit.

struct Expect {
  enum Kind { TEXT, ROW, LIMITS } kind = TEXT;
  std::string text;  // TEXT, or the literal start of LIMITS
  Row row{};
  double lo = 0, hi = 0;
};

Expect text(const std::string& s) { return {Expect::TEXT, s, {}, 0, 0}; }
Expect limits(const std::string& s, double lo, double hi) {
  return {Expect::LIMITS, s, {}, lo, hi};
}

using testsupport::records;

double number_at(const std::string& rec, size_t pos, size_t width) {
  return std::stod(rec.substr(pos, width));
}

void check_record(const std::string& got, const Expect& e, const std::string& where) {
  SCOPED_TRACE(where + ": \"" + got + "\"");
  if (e.kind == Expect::TEXT) {
    EXPECT_EQ(got, e.text);
    return;
  }
  if (e.kind == Expect::LIMITS) {
    ASSERT_EQ(got.size(), e.text.size() + 26);
    EXPECT_EQ(got.substr(0, e.text.size()), e.text);
    EXPECT_NEAR(number_at(got, e.text.size(), 13), e.lo, 2e-4 * std::fabs(e.lo) + 1e-9);
    EXPECT_NEAR(number_at(got, e.text.size() + 13, 13), e.hi, 2e-4 * std::fabs(e.hi) + 1e-9);
    return;
  }
  const Row& r = e.row;
  EXPECT_EQ(got.substr(0, 9), io::fixed(r.R, 9, 3));
  if (r.touching) {
    EXPECT_EQ(got.substr(9), "  no result: the elements touch or overlap");
    return;
  }
  ASSERT_EQ(got.size(), 48u);
  EXPECT_NEAR(number_at(got, 9, 11), r.db, 2e-3);
  EXPECT_NEAR(number_at(got, 20, 14), r.re, 1.5e-3 * std::fabs(r.re) + 1e-7);
  EXPECT_NEAR(number_at(got, 34, 14), r.im, 1.5e-3 * std::fabs(r.im) + 1e-7);
  // sci(14,3): d.dddE+xx at the right of each field.
  for (size_t f : {20u, 34u}) {
    EXPECT_EQ(got[f + 6], '.');
    EXPECT_EQ(got[f + 10], 'E');
  }
}

void check_records(const std::string& out, const std::vector<Expect>& want,
                   const std::string& what) {
  const auto got = records(out);
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    check_record(got[i], want[i], what + " record " + std::to_string(i + 1));
  }
  EXPECT_EQ(got.size(), want.size()) << what;
}

void append_rows(std::vector<Expect>& v, const std::vector<Row>& rows) {
  for (const Row& r : rows) v.push_back({Expect::ROW, "", r, 0, 0});
}

// NYES echoes the 20 characters it read.
std::string yes_no(const std::string& answer) {
  return answer + std::string(20 - answer.size(), ' ');
}
std::string line76(const std::string& s) { return s + std::string(76 - s.size(), ' '); }
std::string line40(const std::string& s) { return s + std::string(40 - s.size(), ' '); }

// The plotted arrays leave out the rows where the patches meet.
void value_range(const std::vector<Row>& rows, double Row::*field, double& lo, double& hi) {
  bool first = true;
  for (const Row& r : rows) {
    if (r.touching) continue;
    const double v = r.*field;
    if (first || v < lo) lo = v;
    if (first || v > hi) hi = v;
    first = false;
  }
}

class PatchPrograms : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::make_temp_dir("mcsqr-mccirc"); }
  testsupport::RunResult run(const std::string& program, const std::string& par) {
    testsupport::write_file(dir_ + "/session.par", par);
    return testsupport::run(testsupport::exe_path(program), dir_, "1\nsession.par\n");
  }
  std::string dir_;
};

// ---------------------------------------------------------------------------

// Squares of 3 cm at 3 GHz: an E-plane sweep in centimetres whose first
// separation has the squares touching, plotted; then an H-plane sweep in
// wavelengths with left-hand circular polarization; the zero step stops.
TEST_F(PatchPrograms, SquarePatchSessionFromAParameterFile) {
  const std::string par =
      "2\n3.0\n3.0\n"
      "0\n0\n11\n3,9,2\n1\ny\n"
      "y\ny\n4,10,2\n-30,-10,5\nsqcpl.plt\nSeparation (cm)\nCoupling (dB)\n"
      "y\nSquare patches, E plane\nn\n0,1\n1\nn\nn\nn\n"
      "90\n1\n11\n0.5,1.0,0.25\n2\nyes\nno\n"
      "0\n0\n11\n1,1,0\n";
  auto r = run("mcsqr", par);
  ASSERT_EQ(0, r.status) << r.err;

  const float L = 3.0f, f = 3.0f;
  const double G = testsupport::radiated_conductance(3.0, 3.0, 3.0);
  auto meet = [](double x, double y) { return std::fabs(x) <= 3.0 && std::fabs(y) <= 3.0; };
  auto model = [&](int Nint, float p) {
    return [=](float x, float y) {
      const auto v = mcsqr::SMUTAL(L, L, f, x, y, Nint, p);
      return std::complex<double>(v.real(), v.imag());
    };
  };
  auto modes = [&](float x, float y) { return mcsqr::SMUTAL_MODES(L, L, f, x, y, 11); };
  const auto e_plane = expected_rows({0, 3, 2, 4, 1.0, meet, model(11, 0.0f)}, G);
  const auto h_plane = expected_rows({90, 0.5, 0.25, 3, 29.97925 / 3.0, meet, {}, 1.0, modes}, G);
  ASSERT_TRUE(e_plane[0].touching);
  ASSERT_FALSE(e_plane[1].touching);
  double lo = 0, hi = 0;
  value_range(e_plane, &Row::db, lo, hi);

  std::vector<Expect> console = {
      text(" Mutual coupling between identical square patches"),
      text(" Input: 0 keyboard, 1 file  Enter file  Enter units: 1 in., 2 cm, 3 mm, 4 m.  2"),
      text(" Enter Patch Resonant Length  3.0"),
      text(" Enter frequency (GHz)  3.0"),
      text(" E plane along X axis"),
      text(" Enter Phi  0.0"),
      text(" Enter polarization: 0 linear, -1 RHC, +1 LHC  0.0"),
      text(" Enter points in integrals (101 max)  11"),
      text(" Enter Center Separation Start,Stop,Step(0 stops)    3.000   9.000   2.000"),
      text(" Center Separation: 1 distance., 2 wavelengths  1"),
      text(" List? " + yes_no("y")),
      text(" Angle of Radial Line =    0.00"),
      text(" Distances  cm "),
      text("   Radius   Coupling dB    Normalized admittance"),
  };
  append_rows(console, e_plane);
  for (const Expect& e : std::vector<Expect>{
           text(" Any plots? " + yes_no("y")),
           text(" Plot coupling? " + yes_no("y")),
           limits(" X axis limits: ", 5, 9),
           text(" Enter X axis: start,stop,label increment  4.0 10.0 2.0"),
           limits(" Y axis limits: ", lo, hi),
           text(" Enter Y axis: start,stop,label increment  -30.0 -10.0 5.0"),
           text(" Enter Plot File Name " + line40("sqcpl.plt")),
           text(" Enter X axis title"),
           text(line76("Separation (cm)")),
           text(" Enter Y axis title"),
           text(line76("Coupling (dB)")),
           text(" Add Title? " + yes_no("y")),
           text(" Enter Lower Title"),
           text(line76("Square patches, E plane")),
           text(" Add Upper Title? " + yes_no("n")),
           text(" Enter # of steps between data, Plot Pattern  0 1"),
           text(" Enter Pen Number  1"),
           text(" Label trace? " + yes_no("n")),
           text(" Plot real part of normalized admittance? " + yes_no("n")),
           text(" Plot imaginary part of normalized admittance? " + yes_no("n")),
           text(" E plane along X axis"),
           text(" Enter Phi  90.0"),
           text(" Enter polarization: 0 linear, -1 RHC, +1 LHC  1.0"),
           text(" Enter points in integrals (101 max)  11"),
           text(" Enter Center Separation Start,Stop,Step(0 stops)    0.500   1.000   0.250"),
           text(" Center Separation: 1 distance., 2 wavelengths  2"),
           text(" List? " + yes_no("yes")),
           text(" Angle of Radial Line =   90.00"),
           text(" Distances in wavelengths"),
           text("   Radius   Coupling dB    Normalized admittance"),
       }) {
    console.push_back(e);
  }
  append_rows(console, h_plane);
  for (const Expect& e : std::vector<Expect>{
           text(" Any plots? " + yes_no("no")),
           text(" E plane along X axis"),
           text(" Enter Phi  0.0"),
           text(" Enter polarization: 0 linear, -1 RHC, +1 LHC  0.0"),
           text(" Enter points in integrals (101 max)  11"),
           text(" Enter Center Separation Start,Stop,Step(0 stops)    1.000   1.000   0.000"),
           text("Stop - Program terminated."),
       }) {
    console.push_back(e);
  }
  check_records(r.out, console, "console");
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");

  std::vector<Expect> listing = {
      text(" Mutual coupling between identical square patches"),
      text(" Resonant Length:            3.0000 cm "),
      text(" Frequency (GHz):            3.0000"),
      text(" Polarization: 0 linear, -1 RHC, +1 LHC:     0."),
      text(" Points in integrals:   11"),
      text(" Angle of Radial Line =    0.00"),
      text(" Distances  cm "),
      text("   Radius   Coupling dB    Normalized admittance"),
  };
  append_rows(listing, e_plane);
  for (const char* s :
       {" Polarization: 0 linear, -1 RHC, +1 LHC:     1.", " Points in integrals:   11",
        " Angle of Radial Line =   90.00", " Distances in wavelengths",
        "   Radius   Coupling dB    Normalized admittance"}) {
    listing.push_back(text(s));
  }
  append_rows(listing, h_plane);
  const std::string out = read_file(dir_ + "/mcsqr.out");
  check_records(out, listing, "mcsqr.out");
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");

  const std::string plot = read_file(dir_ + "/sqcpl.plt");
  EXPECT_NE(plot.find("LBSquare patches, E plane"), std::string::npos);
  EXPECT_NE(plot.find("LBCoupling (dB)"), std::string::npos);
  EXPECT_HP2XX_ACCEPTS(dir_ + "/sqcpl.plt");
}

// Discs of 0.75 in. at 3 GHz along 45 degrees with right-hand circular
// polarization: the first separation has the rims overlapping; the real part
// is plotted with an upper title and a labelled trace; then more than 101
// points stop the program.
TEST_F(PatchPrograms, CircularPatchSessionFromAParameterFile) {
  const std::string par =
      "1\n0.75\n3\n"
      "45\n-1\n9\n1.25 3.5 0.75\n1\ny\n"
      "y\nn\ny\n2,4,0.5\n-0.2,0.2,0.1\nccre.plt\nSeparation (in.)\nRe Y21/Y11\n"
      "n\ny\nCircular patches, RHC, 45 deg\n5,1\n2\ny\na = 0.75 in.\nf = 3 GHz\nn\n"
      "0\n0\n102\n";
  auto r = run("mccirc", par);
  ASSERT_EQ(0, r.status) << r.err;

  const float a = 0.75f * 2.54f, f = 3.0f;
  const double a_cm = 0.75 * 2.54;
  const double G = table_g(CI_X, CI_RT, a_cm / (29.97925 / 3.0));
  auto meet = [=](double x, double y) { return std::hypot(x, y) <= 2 * a_cm; };
  auto modes = [=](float x, float y) { return mccirc::CMUTAL_MODES(a, a, f, x, y, 9); };
  const auto rows = expected_rows({45, 1.25, 0.75, 4, 2.54, meet, {}, -1.0, modes}, G);
  ASSERT_TRUE(rows[0].touching);
  ASSERT_FALSE(rows[1].touching);
  double lo = 0, hi = 0;
  value_range(rows, &Row::re, lo, hi);

  std::vector<Expect> console = {
      text(" Mutual coupling between identical Circular patches"),
      text(" Input: 0 keyboard, 1 file  Enter file  Enter units: 1 in., 2 cm, 3 mm, 4 m.  1"),
      text(" Enter Patch Effective Radius  0.75"),
      text(" Enter frequency (GHz)  3.0"),
      text(" E plane along X axis"),
      text(" Enter Phi  45.0"),
      text(" Enter polarization: 0 linear, -1 RHC, +1 LHC  -1.0"),
      text(" Enter points in integrals (101 max)  9"),
      text(" Enter Center Separation Start,Stop,Step(0 stops)    1.250   3.500   0.750"),
      text(" Center Separation: 1 distance., 2 wavelengths  1"),
      text(" List? " + yes_no("y")),
      text(" Angle of Radial Line =   45.00"),
      text(" Distances  in."),
      text("   Radius   Coupling dB    Normalized admittance"),
  };
  append_rows(console, rows);
  for (const Expect& e : std::vector<Expect>{
           text(" Any plots? " + yes_no("y")),
           text(" Plot coupling? " + yes_no("n")),
           text(" Plot real part of normalized admittance? " + yes_no("y")),
           limits(" X axis limits: ", 2, 3.5),
           text(" Enter X axis: start,stop,label increment  2.0 4.0 0.5"),
           limits(" Y axis limits: ", lo, hi),
           text(" Enter Y axis: start,stop,label increment  -0.2 0.2 0.1"),
           text(" Enter Plot File Name " + line40("ccre.plt")),
           text(" Enter X axis title"),
           text(line76("Separation (in.)")),
           text(" Enter Y axis title"),
           text(line76("Re Y21/Y11")),
           text(" Add Title? " + yes_no("n")),
           text(" Add Upper Title? " + yes_no("y")),
           text(" Enter Upper Title"),
           text(line76("Circular patches, RHC, 45 deg")),
           text(" Enter # of steps between data, Plot Pattern  5 1"),
           text(" Enter Pen Number  2"),
           text(" Label trace? " + yes_no("y")),
           text(" Enter upper trace label"),
           text(line76("a = 0.75 in.")),
           text(" Enter lower trace label"),
           text(line76("f = 3 GHz")),
           text(" Plot imaginary part of normalized admittance? " + yes_no("n")),
           text(" E plane along X axis"),
           text(" Enter Phi  0.0"),
           text(" Enter polarization: 0 linear, -1 RHC, +1 LHC  0.0"),
           text(" Enter points in integrals (101 max)  102"),
           text("Stop - Program terminated."),
       }) {
    console.push_back(e);
  }
  check_records(r.out, console, "console");

  std::vector<Expect> listing = {
      text(" Mutual coupling between identical circular patches"),
      text(" Radius:                     0.7500 in."),
      text(" Frequency (GHz):            3.0000"),
      text(" Polarization: 0 linear, -1 RHC, +1 LHC:    -1."),
      text(" Points in integrals:    9"),
      text(" Angle of Radial Line =   45.00"),
      text(" Distances  in."),
      text("   Radius   Coupling dB    Normalized admittance"),
  };
  append_rows(listing, rows);
  check_records(read_file(dir_ + "/mccirc.out"), listing, "mccirc.out");

  const std::string plot = read_file(dir_ + "/ccre.plt");
  EXPECT_NE(plot.find("LBCircular patches, RHC, 45 deg"), std::string::npos);
  EXPECT_NE(plot.find("LBa = 0.75 in."), std::string::npos);
  EXPECT_HP2XX_ACCEPTS(dir_ + "/ccre.plt");
}

// A radius beyond the table: at the keyboard the frequency is asked again
// after one line naming a/lambda and the table; from a parameter file the run
// ends with the report, before the listing is written.
TEST_F(PatchPrograms, ARadiusBeyondTheTableIsRefusedAtTheFrequency) {
  auto keyboard =
      testsupport::run(testsupport::exe_path("mccirc"), dir_, "0\n2\n7\n3\n1\n0\n0\n5\n1,1,0\n");
  ASSERT_EQ(0, keyboard.status) << keyboard.err;
  const auto rec = records(keyboard.out);
  ASSERT_GE(rec.size(), 3u);
  EXPECT_EQ(rec[0], " Mutual coupling between identical Circular patches");
  // 7 cm at 3 GHz is 7 / 9.993 = 0.7005 wavelengths, where the parabola
  // through the last three rows has fallen below zero.
  const std::string asked =
      " Input: 0 keyboard, 1 file  Enter units: 1 in., 2 cm, 3 mm, 4 m. "
      " Enter Patch Effective Radius  Enter frequency (GHz) "
      " Invalid frequency: a/lambda = 0.7005 ";
  EXPECT_EQ(rec[1].substr(0, asked.size()), asked);
  EXPECT_NE(rec[1].find("(a/lambda 0.06 to 0.30)"), std::string::npos) << rec[1];
  EXPECT_EQ(rec[2], " Enter frequency (GHz)  E plane along X axis");
  EXPECT_NE(read_file(dir_ + "/mccirc.out").find(" Frequency (GHz):            1.0000"),
            std::string::npos);

  auto file = run("mccirc", "2\n7\n3\n");
  EXPECT_EQ(2, file.status);
  EXPECT_NE(file.err.find("invalid frequency"), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("session.par', line 3"), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("a/lambda 0.06 to 0.30"), std::string::npos) << file.err;
}

// A square too large for its self-conductance to be integrated is refused at
// the frequency, as a size beyond the table is.
TEST_F(PatchPrograms, ASquareOfMoreThanTwentyWavelengthsIsRefusedAtTheFrequency) {
  // 3 cm at 3000 GHz is 300 wavelengths.
  auto file = run("mcsqr", "2\n3\n3000\n");
  EXPECT_EQ(2, file.status);
  EXPECT_NE(file.err.find("invalid frequency"), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("session.par', line 3"), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("the patch is 300.2 by 300.2 wavelengths"), std::string::npos)
      << file.err;
  EXPECT_FALSE(testsupport::file_exists(dir_ + "/mcsqr.out"));
}

}  // namespace

namespace {

class SamplingWarning : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::make_temp_dir("sampling"); }
  testsupport::RunResult run(const std::string& program, const std::string& par) {
    testsupport::write_file(dir_ + "/session.par", par);
    return testsupport::run(testsupport::exe_path(program), dir_, "1\nsession.par\n");
  }
  std::string dir_;
};

// A disc of a/lambda 0.28 (2.798 cm at 3 GHz) has a rim of 1.76 wavelengths:
// 11 points sample it at under six per wavelength, and the rule misses the
// converged coupling far out; 41 points do not. Standard error says so; the
// console and the listing do not change.
TEST_F(SamplingWarning, TooFewPointsForTheElementAreWarnedOf) {
  auto session = [this](int Nint) {
    return run("mccirc", "2\n2.798\n3\n0\n0\n" + std::to_string(Nint) + "\n2 3 0.5\n2\nn\nn\n" +
                             "0\n0\n5\n1 1 0\n");
  };
  const testsupport::RunResult coarse = session(11);
  ASSERT_EQ(0, coarse.status) << coarse.err;
  EXPECT_GT(testsupport::sampling_warning_db(coarse.err, 11, "points in integrals", "3\\.000"),
            0.1);
  EXPECT_EQ(std::string::npos, coarse.out.find("warning"));
  const testsupport::RunResult fine = session(41);
  ASSERT_EQ(0, fine.status) << fine.err;
  EXPECT_EQ("", fine.err);
}

}  // namespace
