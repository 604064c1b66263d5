// The rectangular-patch program and the patch driver it shares with mcsqr and
// mccirc: dialogue, sweep counts, distance modes, headings, rows, the
// no-result rows, the invalid-answer rule, both stops, the plots, and the
// threaded sweep against the serial one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "io/io.h"
#include "patch/kernel.h"
#include "patch/polarization.h"
#include "patch/rect.h"
#include "patchprog/driver.h"
#include "patchprog/elements.h"
#include "plot/device.h"
#include "plot/rcplt.h"
#include "tests/support/e2e.h"
#include "tests/support/four_port.h"
#include "tests/support/patch_far_field.h"

namespace {

using patch::cplx;
using testsupport::crlf;

// ---------------------------------------------------------------------------
// Helpers

// Free-form echo of a value read from the parameter file.
std::string echo(float v) {
  std::string s(" ");
  s += io::free_real(v);
  return s;
}
std::string echo(int v) {
  std::string s(" ");
  s += std::to_string(v);
  return s;
}
// NYES echoes the 20 characters of the answer line.
std::string yes_no_echo(const std::string& answer) { return io::text(answer, 20); }

// A numeric field matches when it is the value formatted, or within one unit
// of its last digit (single precision makes that digit uncertain).
void expect_field(const std::string& field, double v, int w, int d, bool sci) {
  const std::string want = sci ? io::sci(v, w, d) : io::fixed(v, w, d);
  if (field == want) return;
  ASSERT_EQ(field.size(), static_cast<std::size_t>(w)) << "'" << field << "'";
  const double got = std::strtod(field.c_str(), nullptr);
  double unit = std::pow(10.0, -d);
  if (sci && v != 0.0) unit *= std::pow(10.0, std::floor(std::log10(std::fabs(v))));
  EXPECT_NEAR(got, v, 1.01 * unit) << "'" << field << "' vs '" << want << "'";
  // Same layout: the point and the exponent where the formatted value has them.
  EXPECT_EQ(field.find('.'), want.find('.')) << field;
  EXPECT_EQ(field.find('E'), want.find('E')) << field;
}

// One listing row: fixed(9,3) R, fixed(11,3) dB, sci(14,3) twice.
void expect_row(const std::string& line, float R, double db, std::complex<double> n) {
  SCOPED_TRACE("row '" + line + "'");
  ASSERT_EQ(line.size(), 48u);
  EXPECT_EQ(line.substr(0, 9), io::fixed(R, 9, 3));
  expect_field(line.substr(9, 11), db, 11, 3, false);
  expect_field(line.substr(20, 14), n.real(), 14, 3, true);
  expect_field(line.substr(34, 14), n.imag(), 14, 3, true);
}

double coupling_db(double G, std::complex<double> y) {
  const std::complex<double> D = 4.0 * G * G - y * y;
  return 10.0 * std::log10(4.0 * G * G * std::norm(y) / std::norm(D));
}

// The element of mcrect with a cheap mutual admittance that carries the
// position and the sweep parameters, so the driver's conversions show in the
// rows: Y21 / G = (0.05 x, 0.05 y + 0.001 Nint + 0.01 p).
constexpr float FAKE_G = 0.002f;

patchprog::Element fake_element() {
  patchprog::Element e = patchprog::element("mcrect");
  e.self_term = [](const patchprog::Sizes&, float) { return FAKE_G; };
  e.mutual = [](const patchprog::Sizes&, float G, float, float x, float y, int Nint, float p) {
    return G * cplx(0.05f * x, 0.05f * y + 0.001f * static_cast<float>(Nint) + 0.01f * p);
  };
  // With a polarization the modes' mutual admittances carry them instead.
  e.modes = [](const patchprog::Sizes&, float G, float, float x, float y, int Nint) {
    const float n = static_cast<float>(Nint);
    const cplx crossed = G * cplx(0.001f * n, 0.01f * x);
    return patch::ModeMutuals{{{G * cplx(0.05f * x, 0.05f * y + 0.001f * n), crossed},
                               {crossed, G * cplx(0.03f * y, 0.02f * x)}}};
  };
  e.touch = {};  // the sweeps here come as close as they like
  return e;
}

std::complex<double> fake_normalized(double x, double y, int Nint, double p) {
  return {0.05 * x, 0.05 * y + 0.001 * Nint + 0.01 * p};
}

double fake_db(std::complex<double> n) {
  return coupling_db(FAKE_G, static_cast<double>(FAKE_G) * n);
}

// The row of the fake element with a polarization p /= 0: its modes'
// 4-port through the polarization networks, formed independently.
struct FakeRow {
  double db;
  std::complex<double> n;
};
FakeRow fake_polarized(double x, double y, int Nint, double p) {
  const patch::ModeMutuals M =
      fake_element().modes({}, FAKE_G, 0.0f, static_cast<float>(x), static_cast<float>(y), Nint);
  const patch::ModeMutuals Mt = {{{M[0][0], M[1][0]}, {M[0][1], M[1][1]}}};
  const testsupport::PolarizedPair pair =
      testsupport::polarized_pair(testsupport::four_port(M, Mt, FAKE_G), FAKE_G, p);
  return {pair.coupling_db, pair.Y[1][0] / pair.Y[0][0]};
}

// Runs the driver in this process with a parameter file, in a fresh folder.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::make_temp_dir("driver");
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    io::reset();
  }
  void TearDown() override {
    io::reset();
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

  int run(const patchprog::Element& e, const std::string& keyboard,
          core::Scheduler* threads = nullptr) {
    std::istringstream in(keyboard);
    std::ostringstream out;
    io::set_keyboard(&in);
    io::set_console(&out);
    const int rc = io::run_program([&] {
      if (threads) {
        patchprog::run_patch_program(e, *threads);
      } else {
        patchprog::run_patch_program(e);
      }
    });
    io::set_keyboard(nullptr);
    io::set_console(nullptr);
    console = testsupport::records(out.str());
    listing = testsupport::records(testsupport::read_file(dir_ + "/mcrect.out"));
    return rc;
  }
  int run_file(const patchprog::Element& e, const std::string& params,
               core::Scheduler* threads = nullptr) {
    testsupport::write_file(dir_ + "/p.par", params);
    return run(e, "1\np.par\n", threads);
  }

  std::string dir_;
  std::filesystem::path home_;
  std::vector<std::string> console;
  std::vector<std::string> listing;
};

// The rows of a block from line `at` on: the lines 48 columns wide or with a
// no-result note after the separation; `at` moves past them.
std::vector<std::string> rows_after(const std::vector<std::string>& lines, std::size_t& at) {
  std::vector<std::string> rows;
  while (at < lines.size() && (lines[at].size() == 48 || lines[at].find("  no result: ") == 9)) {
    rows.push_back(lines[at++]);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Driver dialogue, with the cheap element

TEST_F(Driver, SweepCountsOfTheEdgeCases) {
  struct Case {
    float start, stop, step;
    int rows;
    float last;
  };
  const Case cases[] = {
      {1.0f, 2.0f, 0.25f, 5, 2.0f},
      {1.0f, 1.8f, 0.25f, 4, 1.75f},
      {1.0f, 1.95f, 0.25f, 5, 2.0f},
      {2.0f, 1.0f, 0.25f, 0, 0.0f},
      {1.0f, 1.2f, -1.0f, 1, 1.0f},
      {5.0f, 5.0f, 1.0f, 1, 5.0f},
      {10.0f, 1.0f, -3.0f, 4, 1.0f},
      // The full arrays, computed in several blocks on any machine.
      {0.0f, 100.0f, 0.1f, 1001, 100.0f},
  };
  // Mode 3: no heading, the separations taken as centimetres.
  std::string params = "2\n3\n4\n4.8\n";
  for (const Case& c : cases) {
    params += "0\n0\n5\n" + io::free_real(c.start) + " " + io::free_real(c.stop) + " " +
              io::free_real(c.step) + "\n3\ny\nn\n";
  }
  params += "0\n0\n5\n0 0 0\n";
  ASSERT_EQ(run_file(fake_element(), params), 0);
  EXPECT_EQ(console.back(), "Stop - Program terminated.");

  std::size_t at = 4;  // after the header of the listing
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.stop << " " << c.step);
    ASSERT_LT(at + 1, listing.size());
    EXPECT_EQ(listing[at++], " Polarization: 0 linear, -1 RHC, +1 LHC:     0.");
    EXPECT_EQ(listing[at++], " Points in integrals:    5");
    const std::vector<std::string> rows = rows_after(listing, at);
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
    for (int i = 0; i < c.rows; ++i) {
      const float R = static_cast<float>(i) * c.step + c.start;
      // Mode 3 takes R as centimetres along phi = 0.
      const auto n = fake_normalized(R, 0.0, 5, 0.0);
      expect_row(rows[static_cast<std::size_t>(i)], R, fake_db(n), n);
    }
    if (c.rows > 0) {
      EXPECT_EQ(rows.back().substr(0, 9), io::fixed(c.last, 9, 3));
    }
  }
  EXPECT_EQ(at, listing.size());
}

TEST_F(Driver, HeadingsAndDistancesOfEachMode) {
  // Inches: unit factor 2.54; wavelengths at 5 GHz: 29.97925 / 5 cm; mode 3
  // centimetres. Patches 1 x 1.5 in., far enough apart never to touch.
  const std::string params =
      "1\n1\n1.5\n5\n"
      "30\n1\n7\n2 3 1\n1\ny\nn\n"
      "90\n-1\n8\n1 1 1\n2\ny\nn\n"
      "45\n2\n4\n10 10 1\n3\ny\nn\n"
      "0\n0\n102\n";
  ASSERT_EQ(run_file(fake_element(), params), 0);

  const std::vector<std::string> expected_listing_head = {
      " Mutual coupling between identical rect. patches",
      " Resonant Length:            1.0000 in.",
      " Non-resonant Width:         1.5000",
      " Frequency (GHz):            5.0000",
      " Polarization: 0 linear, -1 RHC, +1 LHC:     1.",
      " Points in integrals:    7",
      " Angle of Radial Line =   30.00",
      " Distances  in.",
      "   Radius   Coupling dB    Normalized admittance",
  };
  ASSERT_GE(listing.size(), expected_listing_head.size());
  for (std::size_t i = 0; i < expected_listing_head.size(); ++i) {
    EXPECT_EQ(listing[i], expected_listing_head[i]) << "listing line " << i + 1;
  }
  // The direction is formed in single precision, as the program does: at 90
  // degrees the x offset is a rounding residue that the rows still show.
  auto cosd = [](float phi) { return static_cast<double>(std::cos(phi * 0.01745329f)); };
  auto sind = [](float phi) { return static_cast<double>(std::sin(phi * 0.01745329f)); };
  const double c30 = cosd(30), s30 = sind(30);
  std::size_t at = expected_listing_head.size();
  std::vector<std::string> rows = rows_after(listing, at);
  ASSERT_EQ(rows.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const double d = (2.0 + i) * 2.54;
    const FakeRow want = fake_polarized(d * c30, d * s30, 7, 1.0);
    expect_row(rows[static_cast<std::size_t>(i)], 2.0f + static_cast<float>(i), want.db, want.n);
  }

  ASSERT_LT(at + 5, listing.size());
  EXPECT_EQ(listing[at++], " Polarization: 0 linear, -1 RHC, +1 LHC:    -1.");
  EXPECT_EQ(listing[at++], " Points in integrals:    8");
  EXPECT_EQ(listing[at++], " Angle of Radial Line =   90.00");
  EXPECT_EQ(listing[at++], " Distances in wavelengths");
  EXPECT_EQ(listing[at++], "   Radius   Coupling dB    Normalized admittance");
  rows = rows_after(listing, at);
  ASSERT_EQ(rows.size(), 1u);
  {
    const double d = 29.97925 / 5.0;
    const FakeRow want = fake_polarized(d * cosd(90), d * sind(90), 8, -1.0);
    expect_row(rows[0], 1.0f, want.db, want.n);
  }

  // Mode 3: the polarization lines, no heading, centimetres.
  ASSERT_LT(at + 2, listing.size());
  EXPECT_EQ(listing[at++], " Polarization: 0 linear, -1 RHC, +1 LHC:     2.");
  EXPECT_EQ(listing[at++], " Points in integrals:    4");
  rows = rows_after(listing, at);
  ASSERT_EQ(rows.size(), 1u);
  {
    const double c45 = cosd(45), s45 = sind(45);
    const FakeRow want = fake_polarized(10 * c45, 10 * s45, 4, 2.0);
    expect_row(rows[0], 10.0f, want.db, want.n);
  }
  EXPECT_EQ(at, listing.size());

  // The console shows the headings of modes 1 and 2 before the rows, and
  // never the polarization lines.
  auto count = [&](const std::string& s) {
    int n = 0;
    for (const std::string& l : console) n += (l == s);
    return n;
  };
  EXPECT_EQ(count(" Distances  in."), 1);
  EXPECT_EQ(count(" Distances in wavelengths"), 1);
  EXPECT_EQ(count("   Radius   Coupling dB    Normalized admittance"), 2);
  EXPECT_EQ(count(" Points in integrals:    7"), 0);
  // Nint 102 stops right after it was read.
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(console[console.size() - 2], " Enter points in integrals (101 max) " + echo(102));
  EXPECT_EQ(console.back(), "Stop - Program terminated.");
}

TEST_F(Driver, ConsoleOfOneRadialLineFromTheParameterFile) {
  const std::string params =
      "2\n3\n4\n4.8\n"
      "0\n0\n5\n5 6 1\n1\nyes\nno\n"
      "0\n0\n5\n1 2 0\n";
  ASSERT_EQ(run_file(fake_element(), params), 0);
  const auto n5 = fake_normalized(5, 0, 5, 0), n6 = fake_normalized(6, 0, 5, 0);
  const std::vector<std::string> expected = {
      " Mutual coupling between identical rect. patches",
      " Input: 0 keyboard, 1 file  Enter file  Enter units: 1 in., 2 cm, 3 mm, 4 m. " + echo(2),
      " Enter Patch Effective Length " + echo(3.0f),
      " Enter non-resonant width " + echo(4.0f),
      " Enter frequency (GHz) " + echo(4.8f),
      " E plane along X axis",
      " Enter Phi " + echo(0.0f),
      " Enter polarization: 0 linear, -1 RHC, +1 LHC " + echo(0.0f),
      " Enter points in integrals (101 max) " + echo(5),
      " Enter Center Separation Start,Stop,Step(0 stops)    5.000   6.000   1.000",
      " Center Separation: 1 distance., 2 wavelengths " + echo(1),
      " List? " + yes_no_echo("yes"),
      " Angle of Radial Line =    0.00",
      " Distances  cm ",
      "   Radius   Coupling dB    Normalized admittance",
      "",  // row, checked below
      "",  // row
      " Any plots? " + yes_no_echo("no"),
      " E plane along X axis",
      " Enter Phi " + echo(0.0f),
      " Enter polarization: 0 linear, -1 RHC, +1 LHC " + echo(0.0f),
      " Enter points in integrals (101 max) " + echo(5),
      // A zero step stops after the three values, before the mode question.
      " Enter Center Separation Start,Stop,Step(0 stops)    1.000   2.000   0.000",
      "Stop - Program terminated.",
  };
  ASSERT_EQ(console.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i == 15) {
      expect_row(console[i], 5.0f, fake_db(n5), n5);
    } else if (i == 16) {
      expect_row(console[i], 6.0f, fake_db(n6), n6);
    } else {
      EXPECT_EQ(console[i], expected[i]) << "console line " << i + 1;
    }
  }
}

TEST_F(Driver, TouchingPatchesGetANoteAndNoNumbers) {
  // 3 x 4 cm patches: along x they meet up to 3 cm, along y up to 4 cm.
  const std::string params =
      "2\n3\n4\n4.8\n"
      "0\n0\n5\n2 3.5 0.5\n1\ny\nn\n"
      "90\n0\n5\n4 4.5 0.5\n1\ny\nn\n"
      "0\n0\n5\n0 0 0\n";
  patchprog::Element e = fake_element();
  e.touch = patchprog::element("mcrect").touch;
  ASSERT_EQ(run_file(e, params), 0);
  std::size_t at = 9;
  std::vector<std::string> rows = rows_after(listing, at);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "    2.000  no result: the elements touch or overlap");
  EXPECT_EQ(rows[1], "    2.500  no result: the elements touch or overlap");
  EXPECT_EQ(rows[2], "    3.000  no result: the elements touch or overlap");
  const auto n = fake_normalized(3.5, 0, 5, 0);
  expect_row(rows[3], 3.5f, fake_db(n), n);
  at += 5;
  rows = rows_after(listing, at);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "    4.000  no result: the elements touch or overlap");
  EXPECT_EQ(rows[1].substr(0, 9), "    4.500");
  EXPECT_EQ(rows[1].size(), 48u);
}

TEST_F(Driver, CouplingThatIsNotFiniteGetsANote) {
  // Y21 = 0 gives minus infinite dB, a NaN gives nothing usable.
  patchprog::Element e = fake_element();
  e.mutual = [](const patchprog::Sizes&, float, float, float x, float, int, float) {
    if (x == 6.0f) return cplx(0.0f, 0.0f);
    if (x == 7.0f) return cplx(NAN, 0.0f);
    return cplx(1e-4f, 0.0f);
  };
  ASSERT_EQ(run_file(e, "2\n3\n4\n4.8\n0\n0\n5\n5 8 1\n3\ny\nn\n0\n0\n5\n0 0 0\n"), 0);
  std::size_t at = 6;
  const std::vector<std::string> rows = rows_after(listing, at);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], "    6.000  no result: the coupling is not finite");
  EXPECT_EQ(rows[2], "    7.000  no result: the coupling is not finite");
  const std::complex<double> n(1e-4 / FAKE_G, 0.0);
  expect_row(rows[0], 5.0f, fake_db(n), n);
  expect_row(rows[3], 8.0f, fake_db(n), n);
}

TEST_F(Driver, ListNoWritesNothingButTheSweepStillRuns) {
  // The unlisted sweep is plotted: the plot dialogue's limits line shows its
  // separations, so they were computed and stored.
  plot::reset_device_for_tests();
  const std::string params =
      "2\n3\n4\n4.8\n"
      "0\n0\n5\n5 6 0.5\n1\nn\n"
      "y\ny\n5 6 0.5\n-100 0 10\nc.plt\nSeparation\nCoupling\nn\nn\n0 1\n1\nn\nn\nn\n"
      "0\n0\n5\n2 1 0.25\n1\ny\nn\n"
      "0\n0\n5\n0 0 0\n";
  ASSERT_EQ(run_file(fake_element(), params), 0);
  EXPECT_NE(std::find(console.begin(), console.end(), " X axis limits:    5.0000E+00   6.0000E+00"),
            console.end());
  // First line: nothing listed. Second: Nsep = -2, the headings alone.
  const std::vector<std::string> expected = {
      " Mutual coupling between identical rect. patches",
      " Resonant Length:            3.0000 cm ",
      " Non-resonant Width:         4.0000",
      " Frequency (GHz):            4.8000",
      " Polarization: 0 linear, -1 RHC, +1 LHC:     0.",
      " Points in integrals:    5",
      " Angle of Radial Line =    0.00",
      " Distances  cm ",
      "   Radius   Coupling dB    Normalized admittance",
  };
  EXPECT_EQ(listing, expected);
  int plots_asked = 0;
  for (const std::string& l : console) plots_asked += (l.rfind(" Any plots? ", 0) == 0);
  EXPECT_EQ(plots_asked, 2);
}

TEST_F(Driver, KeyboardAnswersThatCannotBeUsedAreAskedAgain) {
  // Input mode 2 keeps the keyboard.
  const std::string keyboard =
      "2\n"
      "0\n5\n2\n"           // unit code
      "-1\n0\n3\n"          // length
      "4\n"                 // width
      "0\n-2\n4800\n4.8\n"  // frequency; at 4800 GHz the patch is too large
      "0\n0\n"
      "1\n0\n5\n"   // points in integrals
      "0 2000 1\n"  // 2001 separations
      "5 6 1\n1\nn\nn\n"
      "0\n0\n5\n0 0 0\n";
  ASSERT_EQ(run(fake_element(), keyboard), 0);
  const std::string all = [&] {
    std::string s;
    for (const std::string& l : console) s += l + "\n";
    return s;
  }();
  auto occurrences = [&](const std::string& what) {
    int n = 0;
    for (std::size_t p = all.find(what); p != std::string::npos; p = all.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences(" Invalid units code: it must be 1, 2, 3 or 4 (got "), 2);
  EXPECT_EQ(occurrences(" Invalid patch effective length: it must be greater than 0 (got "), 2);
  EXPECT_EQ(occurrences(" Invalid frequency: it must be greater than 0 (got "), 2);
  EXPECT_EQ(occurrences(" Invalid frequency: the patch is 480.3 by 640.4 wavelengths; its "
                        "self-conductance is integrated for sides of at most 20 wavelengths"),
            1);
  EXPECT_EQ(occurrences(" Invalid points in integrals: it must be at least 2 (got "), 2);
  EXPECT_EQ(occurrences(" Invalid center separations: the sweep has 2001 separations, at most "
                        "1001 fit"),
            1);
  EXPECT_EQ(occurrences(" Enter Patch Effective Length "), 3);
  EXPECT_EQ(occurrences(" Enter Center Separation Start,Stop,Step(0 stops) "), 3);
  // At the keyboard the prompts and messages share lines; the stop ends the
  // last one.
  const std::string stop = "Stop - Program terminated.";
  EXPECT_EQ(console.back().substr(console.back().size() - stop.size()), stop);
  // The listing header carries the answers finally given.
  ASSERT_GE(listing.size(), 4u);
  EXPECT_EQ(listing[1], " Resonant Length:            3.0000 cm ");
  EXPECT_EQ(listing[3], " Frequency (GHz):            4.8000");
}

TEST_F(Driver, AThreadThatCannotStartLeavesTheOthersTheSweep) {
  const std::string params =
      "2\n3\n4\n4.8\n"
      "37\n-1\n9\n0.2 5.0 0.15\n2\ny\nn\n"
      "0\n0\n7\n1 0 0\n";
  core::Scheduler one(1);
  ASSERT_EQ(run_file(patchprog::element("mcrect"), params, &one), 0);
  const std::vector<std::string> console1 = console, listing1 = listing;
  int started = 0;
  core::Scheduler few(8, [&](std::function<void()> loop) {
    if (++started > 3) throw std::system_error(EAGAIN, std::generic_category(), "no threads");
    return std::thread(std::move(loop));
  });
  ASSERT_EQ(few.threads(), 4);
  ASSERT_EQ(run_file(patchprog::element("mcrect"), params, &few), 0);
  EXPECT_EQ(console, console1);
  EXPECT_EQ(listing, listing1);
  EXPECT_GT(listing.size(), 30u);  // the rows are there
}

TEST_F(Driver, NonPositiveOrNonFiniteSelfTermEndsWithAReport) {
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    SCOPED_TRACE(bad);
    io::reset();
    patchprog::Element e = fake_element();
    e.self_term = [bad](const patchprog::Sizes&, float) { return bad; };
    EXPECT_EQ(run_file(e, "2\n3\n4\n4.8\n0\n"), 2);
    EXPECT_FALSE(testsupport::file_exists(dir_ + "/mcrect.out"));
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), " Enter frequency (GHz) " + echo(4.8f));
  }
}

// ---------------------------------------------------------------------------
// The threaded sweep

TEST(Sweep, ThreadsGiveTheSerialValuesBitForBit) {
  const patchprog::Element& e = patchprog::element("mcrect");
  patchprog::SweepSetup s;
  s.cm = {3.0f, 4.0f};
  s.f = 4.8f;
  s.lambda_cm = 29.97925f / s.f;
  s.G = e.self_term(s.cm, s.f);
  s.phi = 37.0f;
  s.p = -1.0f;
  s.Nint = 9;
  s.start = 0.2f;  // the first separations touch
  s.step = 0.15f;
  s.mode = 2;
  const int Nsep = 31;
  std::vector<patchprog::SweepPoint> serial(Nsep), threaded(Nsep), all_cores(Nsep);
  core::Scheduler one(1), four(4), all;
  patchprog::compute_sweep(e, s, 1, Nsep, serial.data(), one);
  patchprog::compute_sweep(e, s, 1, Nsep, threaded.data(), four);
  // In parts, on one set of threads.
  for (int first = 1; first <= Nsep; first += 8) {
    patchprog::compute_sweep(e, s, first, std::min(8, Nsep - first + 1),
                             all_cores.data() + (first - 1), all);
  }
  int touching = 0;
  for (int i = 0; i < Nsep; ++i) {
    SCOPED_TRACE(i);
    touching += serial[i].touching;
    EXPECT_EQ(threaded[i].touching, serial[i].touching);
    EXPECT_EQ(all_cores[i].touching, serial[i].touching);
    EXPECT_EQ(threaded[i].y21, serial[i].y21);
    EXPECT_EQ(all_cores[i].y21, serial[i].y21);
    if (!serial[i].touching) {
      // The serial path itself is the model called for that separation.
      const float d = patchprog::separation(s, i + 1) * s.lambda_cm;
      const float x = d * std::cos(s.phi * 0.01745329f), y = d * std::sin(s.phi * 0.01745329f);
      const cplx direct = patch::polarized_two_port(
          patch::RMUTAL_MODES(3.0f, 4.0f, s.G, 3.0f, 4.0f, 4.8f, x, y, 9), s.G, -1.0f)[1];
      EXPECT_LT(std::abs(serial[i].y21 - direct), 1e-5f * std::abs(direct));
    }
  }
  EXPECT_GT(touching, 0);
  EXPECT_LT(touching, Nsep);
}

TEST(Sweep, AFailureInAWorkerReachesTheCaller) {
  patchprog::Element e = patchprog::element("mcrect");
  e.mutual = [](const patchprog::Sizes&, float, float, float x, float, int, float) -> cplx {
    if (x > 10.0f) throw std::invalid_argument("model refused");
    return cplx(1, 0);
  };
  patchprog::SweepSetup s;
  s.cm = {1.0f, 1.0f};
  s.start = 2.0f;
  s.step = 1.0f;
  s.mode = 3;
  std::vector<patchprog::SweepPoint> out(20);
  core::Scheduler threads(4);
  EXPECT_THROW(patchprog::compute_sweep(e, s, 1, 20, out.data(), threads), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// End to end: the real program

class Mcrect : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::make_temp_dir("mcrect"); }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  testsupport::RunResult run_params(const std::string& params) {
    testsupport::write_file(dir_ + "/params.txt", params);
    return testsupport::run(testsupport::exe_path("mcrect"), dir_, "1\nparams.txt\n");
  }
  std::string dir_;
};

// Expected row of the real model, from the model routines called directly.
struct Expected {
  float R;
  double db;
  std::complex<double> n;
};

Expected model_row(float L, float W, float f, float G, float R, float d_cm, float phi, int Nint,
                   float p) {
  const float x = d_cm * std::cos(phi * 0.01745329f);
  const float y = d_cm * std::sin(phi * 0.01745329f);
  if (p != 0.0f) {
    // Both modes of each patch, through the polarization networks.
    const patch::ModeMutuals M = patch::RMUTAL_MODES(L, W, G, L, W, f, x, y, Nint);
    const patch::ModeMutuals Mt = {{{M[0][0], M[1][0]}, {M[0][1], M[1][1]}}};
    const testsupport::PolarizedPair pair =
        testsupport::polarized_pair(testsupport::four_port(M, Mt, G), G, p);
    return {R, pair.coupling_db, pair.Y[1][0] / pair.Y[0][0]};
  }
  const cplx y21 = patch::RMUTAL(L, W, G, L, W, f, x, y, Nint, p);
  const patch::Y2x2 Y = {cplx(G, 0), y21, y21, cplx(G, 0)};
  float gmag, gang, cpl, tph;
  cplx yin;
  patch::YRES(Y, cplx(G, 0), cplx(G, 0), gmag, gang, cpl, tph, yin);
  const cplx n = y21 / cplx(G, 0);
  return {R, cpl, {n.real(), n.imag()}};
}

TEST_F(Mcrect, SessionOverTheEAndHPlanesWithAPlot) {
  // 3 x 4 cm at 4.8 GHz. E plane, linear, 5 points (Simpson), 4 to 10 cm in
  // steps of 2, all clear of the 3 cm length.
  // H plane, RHC, 6 points (trapezoid), 0.5 to 2 wavelengths in steps of 0.5:
  // 0.5 lambda = 3.12 cm touches the 4 cm width and is left out of the plot.
  const std::string params =
      "2\n3.0\n4.0\n4.8\n"
      "0\n0\n5\n4 10 2\n1\ny\nn\n"
      "90\n-1\n6\n0.5 2 0.5\n2\ny\ny\n"
      "y\n"                    // plot coupling
      "0.5 2 0.5\n-40 0 10\n"  // axes
      "hplane.plt\n"
      "Separation (wavelengths)\nCoupling (dB)\n"
      "y\nH plane coupling, RHC\nn\n"
      "5 1\n1\nn\n"
      "n\nn\n"  // real and imaginary parts not plotted
      "0\n0\n5\n0 0 0\n";
  const testsupport::RunResult r = run_params(params);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testsupport::without_warnings(r.err), "");
  // The circular line of a rectangle, once, on standard error only.
  const std::string rectangle_warning =
      "warning: a rectangle of 3.0 x 4.0 cm has no second mode at the frequency of its first; "
      "with polarization -1.0 its rows add one all the same (circular polarization means a "
      "square or a disc)\r\n";
  EXPECT_NE(r.err.find(rectangle_warning), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(rectangle_warning), r.err.rfind(rectangle_warning));
  EXPECT_EQ(r.out.find("warning"), std::string::npos);

  // G is the power the perimeter current radiates, from its far field.
  const float G = static_cast<float>(testsupport::radiated_conductance(3.0, 4.0, 4.8));
  const float lambda_cm = 29.97925f / 4.8f;
  std::vector<Expected> eplane, hplane;
  for (int i = 0; i < 4; ++i) {
    const float R = static_cast<float>(i) * 2.0f + 4.0f;
    eplane.push_back(model_row(3, 4, 4.8f, G, R, R * 1.0f, 0, 5, 0));
  }
  for (int i = 1; i < 4; ++i) {
    const float R = static_cast<float>(i) * 0.5f + 0.5f;
    hplane.push_back(model_row(3, 4, 4.8f, G, R, R * lambda_cm, 90, 6, -1));
  }

  const std::vector<std::string> listing =
      testsupport::records(testsupport::read_file(dir_ + "/mcrect.out"));
  const std::vector<std::string> head = {
      " Mutual coupling between identical rect. patches",
      " Resonant Length:            3.0000 cm ",
      " Non-resonant Width:         4.0000",
      " Frequency (GHz):            4.8000",
      " Polarization: 0 linear, -1 RHC, +1 LHC:     0.",
      " Points in integrals:    5",
      " Angle of Radial Line =    0.00",
      " Distances  cm ",
      "   Radius   Coupling dB    Normalized admittance",
  };
  ASSERT_EQ(listing.size(), head.size() + 4 + 5 + 4);
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(listing[i], head[i]);
  for (std::size_t i = 0; i < 4; ++i) {
    expect_row(listing[head.size() + i], eplane[i].R, eplane[i].db, eplane[i].n);
  }
  std::size_t at = head.size() + 4;
  EXPECT_EQ(listing[at++], " Polarization: 0 linear, -1 RHC, +1 LHC:    -1.");
  EXPECT_EQ(listing[at++], " Points in integrals:    6");
  EXPECT_EQ(listing[at++], " Angle of Radial Line =   90.00");
  EXPECT_EQ(listing[at++], " Distances in wavelengths");
  EXPECT_EQ(listing[at++], "   Radius   Coupling dB    Normalized admittance");
  EXPECT_EQ(listing[at++], "    0.500  no result: the elements touch or overlap");
  for (std::size_t i = 0; i < 3; ++i) {
    expect_row(listing[at++], hplane[i].R, hplane[i].db, hplane[i].n);
  }

  // The console shows the same rows after the same headings.
  const std::vector<std::string> console = testsupport::records(r.out);
  auto find = [&](const std::string& s, std::size_t from) {
    for (std::size_t i = from; i < console.size(); ++i) {
      if (console[i] == s) return i;
    }
    ADD_FAILURE() << "console lacks '" << s << "'";
    return console.size();
  };
  std::size_t c = find("   Radius   Coupling dB    Normalized admittance", 0);
  ASSERT_LT(c + 4, console.size());
  EXPECT_EQ(console[c - 2], " Angle of Radial Line =    0.00");
  for (std::size_t i = 0; i < 4; ++i)
    expect_row(console[c + 1 + i], eplane[i].R, eplane[i].db, eplane[i].n);
  EXPECT_EQ(console[c + 5], " Any plots? " + yes_no_echo("n"));
  c = find("   Radius   Coupling dB    Normalized admittance", c + 1);
  ASSERT_LT(c + 8, console.size());
  EXPECT_EQ(console[c - 1], " Distances in wavelengths");
  EXPECT_EQ(console[c + 1], "    0.500  no result: the elements touch or overlap");
  for (std::size_t i = 0; i < 3; ++i)
    expect_row(console[c + 2 + i], hplane[i].R, hplane[i].db, hplane[i].n);
  EXPECT_EQ(console[c + 5], " Any plots? " + yes_no_echo("y"));
  EXPECT_EQ(console[c + 6], " Plot coupling? " + yes_no_echo("y"));
  // The plotted arrays hold the three separations with a result.
  double lo = hplane[0].db, hi = hplane[0].db;
  for (const Expected& e : hplane) {
    lo = std::min(lo, e.db);
    hi = std::max(hi, e.db);
  }
  const std::string limits = console[c + 7];
  EXPECT_EQ(limits, " X axis limits:    1.0000E+00   2.0000E+00");
  const std::string ylimits =
      console[find(" Enter X axis: start,stop,label increment  0.5 2.0 0.5", c) + 1];
  ASSERT_EQ(ylimits.size(), 16u + 26u);
  expect_field(ylimits.substr(16, 13), lo, 13, 4, true);
  expect_field(ylimits.substr(29, 13), hi, 13, 4, true);
  const std::size_t real_q =
      find(" Plot real part of normalized admittance? " + yes_no_echo("n"), c);
  EXPECT_EQ(console[real_q + 1],
            " Plot imaginary part of normalized admittance? " + yes_no_echo("n"));
  EXPECT_EQ(console.back(), "Stop - Program terminated.");

  const std::string plot = dir_ + "/hplane.plt";
  ASSERT_TRUE(testsupport::file_exists(plot));
  const std::string hpgl = testsupport::read_file(plot);
  EXPECT_NE(hpgl.find("H plane coupling, RHC"), std::string::npos);
  EXPECT_HP2XX_ACCEPTS(plot);
}

TEST_F(Mcrect, BothStops) {
  const testsupport::RunResult a = run_params("3\n30\n40\n4.8\n0\n0\n101\n0 0 0\n");
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out.substr(a.out.size() - 28), crlf("Stop - Program terminated.\n"));
  EXPECT_NE(a.out.find("   0.000   0.000   0.000\r\nStop"), std::string::npos);
  EXPECT_EQ(a.out.find(" Center Separation: 1 distance."), std::string::npos);

  const testsupport::RunResult b = run_params("3\n30\n40\n4.8\n0\n0\n102\n");
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_NE(
      b.out.find(" Enter points in integrals (101 max)  102\r\nStop - Program terminated.\r\n"),
      std::string::npos);
  EXPECT_EQ(b.out.find(" Enter Center Separation"), std::string::npos);
  // The listing holds its header.
  const std::vector<std::string> listing =
      testsupport::records(testsupport::read_file(dir_ + "/mcrect.out"));
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[1], " Resonant Length:           30.0000 mm.");
}

TEST_F(Mcrect, InvalidAnswersInTheParameterFileEndTheRun) {
  struct Case {
    const char* params;
    const char* message;  // part of the report
    int line;
  };
  const Case cases[] = {
      {"7\n", "units code", 1},
      {"2\n3\n0\n", "non-resonant width", 3},
      {"2\n3\n4\n-4.8\n", "frequency", 4},
      {"2\n3\n4\n4800\n", "self-conductance is integrated for sides of at most 20", 4},
      {"2\n3\n4\n4.8\n0\n0\n1\n", "points in integrals", 7},
      {"2\n3\n4\n4.8\n0\n0\n5\n1 1002 1\n", "1002 separations", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const testsupport::RunResult r = run_params(c.params);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("params.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line " + std::to_string(c.line)), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Stop - Program terminated."), std::string::npos);
  }
  // 1001 separations are still taken (then the zero step stops the run).
  const testsupport::RunResult ok =
      run_params("2\n3\n4\n4.8\n0\n0\n5\n1 1001 1\n0\nn\nn\n0\n0\n5\n0 0 0\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(Mcrect, SelfConductanceThatIsNotFiniteEndsWithAReport) {
  // A length of 1e37 m is beyond single precision in centimetres.
  const testsupport::RunResult r = run_params("4\n1e37\n0.04\n4.8\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("self-conductance"), std::string::npos) << r.err;
  EXPECT_FALSE(testsupport::file_exists(dir_ + "/mcrect.out"));
  EXPECT_NE(r.out.find(" Enter frequency (GHz)  4.8\r\n"), std::string::npos) << r.out;
}

TEST_F(Mcrect, ExampleParameterFileRuns) {
  const std::string example =
      testsupport::read_file(std::string(MC_SOURCE_DIR) + "/examples/mcrect.par");
  ASSERT_FALSE(example.empty());
  const testsupport::RunResult r = run_params(example);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.size() - 28), crlf("Stop - Program terminated.\n"));
  const std::string listing = testsupport::read_file(dir_ + "/mcrect.out");
  EXPECT_NE(listing.find(" Distances in wavelengths"), std::string::npos);
  bool any_plot = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    if (entry.path().extension() == ".plt") {
      any_plot = true;
      EXPECT_HP2XX_ACCEPTS(entry.path().string());
    }
  }
  EXPECT_TRUE(any_plot);
}

}  // namespace
