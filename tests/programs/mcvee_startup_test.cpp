// The mcvee start-up and parameter dialogue, run as the real program.
#include <gtest/gtest.h>

#include <regex>
#include <utility>
#include <vector>

#include "tests/support/e2e.h"

namespace {

using testsupport::crlf;
using testsupport::read_file;

const char* const HEADER_WITH_GROUND =
    " Mutual coupling between identical Vee dipoles\n"
    " Resonant Length:           19.6850 in.\n"
    " Element diameter:           0.3937\n"
    " Dipole tilt:                 30.00\n"
    " Frequency (GHz):            0.2998\n"
    " Points in self integrals:   20 Mutual integrals:           10\n"
    " Dipoles over ground\n"
    " Heights of elements:    9.843  19.685\n";

// gtest builds a new fixture for each test, so each test starts in its own directory. The program
// runs there, which is why answers can name files without a path and the listing is found at a
// fixed place.
class McveeStartup : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::make_temp_dir("mcvee-start"); }
  // The input is the whole of standard input, handed over in advance. Its first line picks
  // keyboard or file, so a refused answer must already be followed by its replacement.
  testsupport::RunResult run(const std::string& input) {
    return testsupport::run(testsupport::exe_path("mcvee"), dir_, input);
  }
  // The file is read from disk at each call, so it must be called after the run it is to show.
  std::string listing() { return read_file(dir_ + "/mcvee.out"); }
  std::string dir_;
};

// The dialogue of a parameter file: every answer is echoed after its prompt.
TEST_F(McveeStartup, ParameterFileSessionEchoesEveryAnswer) {
  // Two lines carry a surplus value, "0.3937, 30" and "10 99". The echo below shows just the first
  // value of each, and the tilt still comes from the next line. The final -1 is the angle that
  // stops the run.
  testsupport::write_file(dir_ + "/vee.par",
                          "19.685\n1\n0.3937, 30\n30\n0.2997925\n20\n10 99\ny\n9.843 19.685\n-1\n");
  auto r = run("1\nvee.par\n");
  ASSERT_EQ(0, r.status) << r.err;
  // The answers "1" and "vee.par" come from standard input and are not echoed, so the length
  // prompt follows the first prompt in the same record. Numbers are echoed in the program's own
  // form, 30 as 30.0, and the y is padded with blanks.
  const std::string dialogue = crlf(
      " Mutual coupling between identical Vee Dipoles\n"
      " Enter input: 0 keyboard, 1 file "
      " Enter Resonant length  19.685\n"
      " Enter units: 1 in., 2 ft., 3 cm, 4 m  1\n"
      " Enter element diameter  0.3937\n"
      " Enter element tilt  30.0\n"
      " Enter frequency (GHz)  0.2997925\n"
      " Enter points in self integrals  20\n"
      " Enter points in mutual integrals  10\n"
      " Dipoles over ground plane? y                   \n"
      " Enter heights (1,2)  9.843 19.685\n");
  // Just the start is compared, so the self impedances that follow are left to the sweep tests.
  EXPECT_EQ(dialogue, r.out.substr(0, dialogue.size()));
  EXPECT_EQ(crlf(HEADER_WITH_GROUND), listing().substr(0, crlf(HEADER_WITH_GROUND).size()));
  EXPECT_EQ(crlf("Stop - Program terminated.\n"),
            r.out.substr(r.out.size() - crlf("Stop - Program terminated.\n").size()));
  EXPECT_TRUE(testsupport::file_exists(dir_ + "/mcvee.cur"));
}

// At the keyboard nothing is echoed, the heights are not asked without
// ground, and a bad answer is asked again after one line saying why.
TEST_F(McveeStartup, KeyboardSessionAsksAgainAfterAnInvalidAnswer) {
  // Refused here are units 5, frequency -2 and 0 self points; each is followed by a valid answer
  // (3, 1.5 and 7). The "no" must count as n, and -1 then stops the run.
  auto r = run("0\n50\n5\n3\n1\n0\n-2\n1.5\n0\n7\n5\nno\n-1\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::string dialogue = crlf(
      " Mutual coupling between identical Vee Dipoles\n"
      " Enter input: 0 keyboard, 1 file "
      " Enter Resonant length "
      " Enter units: 1 in., 2 ft., 3 cm, 4 m "
      " Invalid units code: it must be 1, 2, 3 or 4 (got 5)\n"
      " Enter units: 1 in., 2 ft., 3 cm, 4 m "
      " Enter element diameter "
      " Enter element tilt "
      " Enter frequency (GHz) "
      " Invalid frequency: it must be greater than 0 (got -2.0)\n"
      " Enter frequency (GHz) "
      " Enter points in self integrals "
      " Invalid number of points: it must be at least 1 (got 0)\n"
      " Enter points in self integrals "
      " Enter points in mutual integrals "
      " Dipoles over ground plane? ");
  EXPECT_EQ(dialogue, r.out.substr(0, dialogue.size()));
  const std::string header = crlf(
      " Mutual coupling between identical Vee dipoles\n"
      " Resonant Length:           50.0000 cm \n"
      " Element diameter:           1.0000\n"
      " Dipole tilt:                  0.00\n"
      " Frequency (GHz):            1.5000\n"
      " Points in self integrals:    7 Mutual integrals:            5\n");
  EXPECT_EQ(header, listing().substr(0, header.size()));
  // The ground line of the header holds this word, so its absence shows that "no" was taken as no
  // ground.
  EXPECT_EQ(std::string::npos, listing().find("ground"));
}

// Any answer but 1 keeps the keyboard and asks no file name.
TEST_F(McveeStartup, OnlyOneChoosesTheFile) {
  for (const char* choice : {"0", "2", "-1"}) {
    // The 0 is meant for the length. Input ends there, so the exit status is not checked, just
    // that the length prompt directly follows the first one.
    auto r = run(std::string(choice) + "\n0\n");
    EXPECT_NE(std::string::npos,
              r.out.find(" Enter input: 0 keyboard, 1 file  Enter Resonant length "))
        << choice;
  }
}

TEST_F(McveeStartup, WholeWavelengthLengthIsRefused) {
  testsupport::write_file(dir_ + "/p.par", "1\n4\n0.01\n0\n0.2997925\n");
  auto r = run("1\np.par\n");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("invalid frequency")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("p.par', line 5")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("whole wavelength")) << r.err;
}

// A parameter file that ends too early: the report names what was being read,
// the file and the line; the header written so far stays in the listing.
TEST_F(McveeStartup, ParameterFileEndingEarlyKeepsTheHeader) {
  // Six answers are given and the seventh, the points in mutual integrals, is lacking. Both point
  // counts share one header line, so the listing must stop after the frequency.
  testsupport::write_file(dir_ + "/short.par", "0.5\n4\n0.01\n0\n0.2997925\n20\n");
  auto r = run("1\nshort.par\n");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("end of parameter file 'short.par'")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("number of points")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("after line 6")) << r.err;
  EXPECT_EQ(crlf(" Mutual coupling between identical Vee dipoles\n"
                 " Resonant Length:            0.5000 m. \n"
                 " Element diameter:           0.0100\n"
                 " Dipole tilt:                  0.00\n"
                 " Frequency (GHz):            0.2998\n"),
            listing());
  EXPECT_EQ(std::string::npos, r.out.find("Stop"));
}

// Arms folded onto each other, and dipoles that reach the ground plane, are
// asked again at the keyboard and end a parameter-file run with a report.
TEST_F(McveeStartup, GeometryThatCannotExistIsRefused) {
  // Half-wave dipoles at lambda = 1 m with arms tilted 30 degrees down: the
  // tips lie 0.25 sin 30 = 0.125 m below the feed.
  auto r =
      run("0\n0.5\n4\n0.01\n90\n-95\n30\n0.2997925\n20\n10\ny\n"
          "0.1 0.3\n0.3 0\n0.3 0.3\n-1\n");
  // Status 0 shows that the refusals did not end the run: the third tilt, 30, and the third pair
  // of heights, 0.3 0.3, were accepted.
  ASSERT_EQ(0, r.status) << r.err;
  // The limit itself is refused, as 90 shows, and the sign does not matter, as -95 shows.
  const std::string tilt = crlf(
      " Enter element tilt "
      " Invalid element tilt: its size must be less than 90 degrees (got 90.0)\n"
      " Enter element tilt "
      " Invalid element tilt: its size must be less than 90 degrees (got -95.0)\n"
      " Enter element tilt "
      " Enter frequency (GHz) ");
  EXPECT_NE(std::string::npos, r.out.find(tilt)) << r.out;
  // The lowest points, 0.1 - 0.125 and 0 - 0.125 m, as single precision
  // gives them.
  const std::regex below(
      " Enter heights \\(1,2\\)  Invalid heights: dipole ([12]) reaches z = "
      "(-0\\.[0-9]+) m, at or below the ground plane; every point must lie "
      "above it");
  std::vector<std::pair<int, double>> refused;
  for (const std::string& rec : testsupport::records(r.out)) {
    std::smatch g;
    if (std::regex_search(rec, g, below)) refused.push_back({std::stoi(g[1]), std::stod(g[2])});
  }
  // This must be an ASSERT, since the lines below index both entries.
  ASSERT_EQ(2u, refused.size()) << r.out;
  EXPECT_EQ(1, refused[0].first);
  EXPECT_NEAR(-0.025, refused[0].second, 1e-7);
  EXPECT_EQ(2, refused[1].first);
  EXPECT_NEAR(-0.125, refused[1].second, 1e-7);
  // Only the accepted pair reaches the listing.
  EXPECT_NE(std::string::npos, listing().find(" Heights of elements:    0.300   0.300\r\n"));

  // Each case ends on the refused answer, so line is also the number of lines in params. In the
  // second, 0.1 - 0.25 sin 45 = -0.077 m, matched by its first digits. In the third, an untilted
  // dipole at height 0 lies in the plane itself, which is refused too.
  struct Case {
    const char* params;
    const char* message;
    int line;
  } cases[] = {
      {"0.5\n4\n0.01\n90\n", "invalid element tilt", 4},
      {"0.5\n4\n0.01\n45\n0.2997925\n20\n10\ny\n0.1 0.1\n", "dipole 1 reaches z = -0.07", 9},
      {"0.5\n4\n0.01\n0\n0.2997925\n20\n10\ny\n0.25 0\n", "dipole 2 reaches z = 0.0 m", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    testsupport::write_file(dir_ + "/g.par", c.params);
    auto f = run("1\ng.par\n");
    EXPECT_EQ(2, f.status);
    EXPECT_NE(std::string::npos, f.err.find(c.message)) << f.err;
    EXPECT_NE(std::string::npos, f.err.find("g.par', line " + std::to_string(c.line))) << f.err;
  }
}

TEST_F(McveeStartup, UnreadableAnswersAndMissingFilesAreReported) {
  testsupport::write_file(dir_ + "/bad.par", "0.5\nfour\n");
  auto r = run("1\nbad.par\n");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("\"four\"")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("line 2")) << r.err;
  auto missing = run("1\nnot-there.par\n");
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("not-there.par")) << missing.err;
}

}  // namespace

namespace {

// A plot file named like the listing or the parameter file is refused on the
// line that names it, before any title is asked, and neither file loses
// anything.
TEST(McveeFiles, PlotFileNamedLikeAnOpenFileIsRefused) {
  // The "./mcvee.out" case shows that another spelling of the same path is caught as well; the
  // message quotes the name as given but the holder by its plain name.
  struct Case {
    const char* name;
    const char* holder;
  } cases[] = {{"mcvee.out", "listing file 'mcvee.out'"},
               {"vee.par", "parameter file 'vee.par'"},
               {"./mcvee.out", "listing file 'mcvee.out'"}};
  for (const auto& c : cases) {
    std::string dir = testsupport::make_temp_dir("mcvee-clash");
    const std::string par = std::string("0.5\n4\n0.01\n0\n0.2997925\n20\n10\nn\n") +
                            "90\n0.5 1 0.5\n2\ny\ny\ny\n0 1 0.5\n-30 0 10\n" + c.name +
                            "\nSeparation\nCoupling\nn\nn\n6 1\n1\nn\n";
    testsupport::write_file(dir + "/vee.par", par);
    auto r = testsupport::run(testsupport::exe_path("mcvee"), dir, "1\nvee.par\n");
    EXPECT_EQ(2, r.status) << c.name;
    EXPECT_NE(std::string::npos, r.err.find("invalid plot file name in parameter file 'vee.par', "
                                            "line 17: '" +
                                            std::string(c.name) + "' is open as the " + c.holder))
        << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Enter X axis title")) << c.name;
    // Comparing the whole text shows that the parameter file was not truncated or written to by
    // the attempt to plot.
    EXPECT_EQ(par, read_file(dir + "/vee.par"));
    std::string listing = read_file(dir + "/mcvee.out");
    EXPECT_EQ(0u, listing.find(" Mutual coupling between identical Vee dipoles\r\n"));
    // The sweep 0.5 1 0.5 ends at 1.000, so finding that row shows the listing is complete up to
    // the refusal.
    EXPECT_NE(std::string::npos, listing.find("    1.000 ")) << listing;  // the last row
  }
}

}  // namespace
