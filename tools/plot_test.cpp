#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "check/check.h"
#include "grid/grid.h"
#include "io/lines.h"
#include "testsupport/process.h"
#include "tools/plot_testing.h"

namespace ewma {
namespace {

const std::string TOOL = EWMA_PLOT_RESULT;
const std::string TESTDATA = EWMA_TESTDATA;

// ewma-arl-check as a program that plot-result can start by its path alone:
// the built one, or, where the tests' programs run under an emulator, a
// script that starts it there.
const std::string& checkprogram() {
  static const std::string path = startable(EWMA_ARL_CHECK_PROGRAM);
  return path;
}
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

std::uint32_t bigendian(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

// A PNG file: its signature, the IHDR chunk first with the picture's size,
// and the IEND chunk last.
void expectpng(const std::string& path, std::uint32_t width, std::uint32_t height) {
  ASSERT_EQ(access(path.c_str(), F_OK), 0) << "no picture " << path;
  const std::string png = readfile(path);
  ASSERT_GT(png.size(), 8u + 25u + 12u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bigendian(png, 8), 13u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(bigendian(png, 16), width);
  EXPECT_EQ(bigendian(png, 20), height);
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

// The committed run's lines, the blank first one included, without their
// CR LF ends.
std::vector<std::string> goldenlines() {
  const std::string text = readfile(TESTDATA + "/result.golden");
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The committed run with the mean delays of two cells, at different change
// points, moved well out of the check's bounds.
std::vector<std::string> movedout() {
  std::vector<std::string> lines = goldenlines();
  // The ARL field is the line's last 8 characters.
  const auto move = [&lines](std::size_t place, double by) {
    std::string& line = lines[1 + place];
    char field[16];
    std::snprintf(field, sizeof field, "%8.2f", std::stod(line.substr(line.size() - 8)) * by);
    line.replace(line.size() - 8, 8, field);
  };
  move(30, 1.05);  // tau 0, delta 1.250
  move(40, 0.97);  // tau 25, delta 1.625
  return lines;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class PlotResult : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shell("command -v gnuplot").status, 0)
        << "gnuplot is missing: install the Debian package gnuplot-nox";
  }

  // With `check` as the ewma-arl-check to use; `before` goes first on the
  // command line.
  Outcome plot(const std::string& result, const std::string& out,
               const std::string& check = checkprogram(), const std::string& before = "") {
    return shell(before + "EWMA_ARL_CHECK=" + shquote(check) + " " + shquote(TOOL) + " " +
                 shquote(result) + " " + shquote(out));
  }

  static void program(const std::string& path, const std::string& body) { makeprogram(path, body); }

  TempDir dir_;
};

// gnuplot takes the script as it is, with cells at fault and without.
TEST_F(PlotResult, CommittedRunGivesAPictureOfTheSetSize) {
  const std::string moved = dir_.path() + "/moved.txt", out = dir_.path() + "/arl.png";
  writefile(moved, joined(movedout()));
  const struct {
    std::string result, err;
  } rows[] = {
      {TESTDATA + "/result.golden", ""},
      {moved,
       "plot-result: ewma-arl-check finds the run not consistent with the computed run "
       "lengths\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.result);
    const Outcome o = plot(r.result, out);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, r.err);
    expectpng(out, 800, 600);
    unlink(out.c_str());
  }
}

// An old picture of the name is replaced by the new one, as a file of the
// mode the umask gives, and nothing else is left beside it. A symbolic link
// of the name is replaced too, and what it points to is left alone.
TEST_F(PlotResult, ReplacesAnOldPictureByAWholeOne) {
  const std::string pics = dir_.path() + "/pics", out = pics + "/arl.png";
  ASSERT_EQ(shell("mkdir " + shquote(pics)).status, 0);
  writefile(dir_.path() + "/other.png", "another picture");
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a symbolic link" : "a file");
    unlink(out.c_str());
    if (link) {
      ASSERT_EQ(symlink("../other.png", out.c_str()), 0);
    } else {
      writefile(out, "old picture");
    }
    const Outcome o = plot(TESTDATA + "/result.golden", out, checkprogram(), "umask 027 && ");
    EXPECT_EQ(o.status, 0) << o.err;
    expectpng(out, 800, 600);
    struct stat st {};
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(shell("ls -A " + shquote(pics)).out, "arl.png\n");
    EXPECT_EQ(readfile(dir_.path() + "/other.png"), "another picture");
  }
}

std::vector<std::vector<double>> table(const std::string& text, char sep) {
  std::vector<std::vector<double>> rows;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    std::vector<double> row;
    std::string field;
    for (const char c : text.substr(from, at - from) + sep) {
      if (c != sep) {
        field += c;
        continue;
      }
      row.push_back(field.empty() ? NaN : std::stod(field));
      field.clear();
    }
    rows.push_back(row);
  }
  return rows;
}

// What goes to gnuplot, caught by a stand-in for it, against
// ewma-arl-check's table of the same file.
class PlotScript : public PlotResult {
 protected:
  void SetUp() override {
    const std::string fake = dir_.path() + "/bin";
    ASSERT_EQ(shell("mkdir " + shquote(fake) + " " + shquote(caught())).status, 0);
    // Its picture is only the end of a PNG file, which is what the script
    // looks for.
    program(fake + "/gnuplot",
            "cp ./*.gp ./*.dat \"$CAUGHT\"/ && printf '\\0\\0\\0\\0IEND\\256B`\\202' >plot.png\n");
    path_ = "PATH=" + shquote(fake) + ":\"$PATH\" CAUGHT=" + shquote(caught()) + " ";
  }
  std::string caught() const { return dir_.path() + "/caught"; }
  // `env`: more variables for the script, after those of the stand-in.
  Outcome plotcaught(const std::string& result, const std::string& check = checkprogram(),
                     const std::string& tool = TOOL, const std::string& env = "") {
    shell("rm -f " + shquote(caught()) + "/*");
    return shell(path_ + env + "EWMA_ARL_CHECK=" + shquote(check) + " " + shquote(tool) + " " +
                 shquote(result) + " " + shquote(dir_.path() + "/x.png"));
  }
  // The gnuplot script of the last run, "" where gnuplot did not run.
  std::string script() const {
    return access((caught() + "/plot.gp").c_str(), F_OK) == 0 ? readfile(caught() + "/plot.gp")
                                                              : "";
  }
  std::string path_;
};

// The fields of a gnuplot plot clause from `key`'s end: the number after
// it, or the quoted text.
std::string after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return text.substr(from, text.find_first_of(" \",\n", from + 1) - from);
}

// Above, each change point's computed delays as a line and its simulated
// ones as points with bars of as many standard errors as the key says
// (two); below, each cell's z against the check's own bound on it, and the
// cells at or beyond it ringed in both panels; each change point a series
// of its own colour and point type. Of the committed run, and of it with a
// mean delay moved out of bounds at two change points.
TEST_F(PlotScript, PanelsShowTheChecksFiguresAndBounds) {
  const std::vector<std::string> golden = goldenlines();
  ASSERT_EQ(golden.size(), 64u);
  const std::vector<std::string> off = movedout();
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int status;
    std::size_t faults;
  } rows[] = {
      {"the committed run", golden, 0, 0},
      {"two mean delays moved", off, 1, 2},
  };
  const double nse = 2;
  const std::string taus[] = {"0", "25", "50"};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string result = dir_.path() + "/cells.txt";
    writefile(result, joined(r.lines));
    const Outcome o = plotcaught(result);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string gp = script();
    EXPECT_NE(gp.find("set multiplot title \"EWMA chart with exact limits: lambda = 0.100, "
                      "L = 2.814\"\n"),
              std::string::npos)
        << gp;
    // The bound is the check's, a line at each side of 0 below.
    EXPECT_EQ(std::stod(after(gp, "\nzmax = ")), check::ZMAX) << gp;
    EXPECT_NE(gp.find("plot zmax with lines"), std::string::npos) << gp;
    EXPECT_NE(gp.find(", -zmax with lines"), std::string::npos) << gp;

    const Outcome csv = shell(shquote(checkprogram()) + " --csv " + shquote(result));
    ASSERT_EQ(csv.status, r.status) << csv.err;
    EXPECT_TRUE(
        csv.out.starts_with("tau,delta,count,false_alarms,expected_false_alarms,arl,arl_"
                            "computed,se,z_false_alarms,z_arl,"))
        << csv.out;
    // Past its header row.
    const std::vector<std::vector<double>> cells =
        table(csv.out.substr(csv.out.find('\n') + 1), ',');
    ASSERT_EQ(cells.size(), 63u);
    std::vector<std::vector<double>> faults;
    std::vector<std::string> styles;
    for (int curve = 1; curve <= 3; ++curve) {
      SCOPED_TRACE(curve);
      const std::string n = std::to_string(curve);
      const std::vector<std::vector<double>> line =
          table(readfile(caught() + "/calc" + n + ".dat"), ' ');
      const std::vector<std::vector<double>> bars =
          table(readfile(caught() + "/bars" + n + ".dat"), ' ');
      const std::vector<std::vector<double>> z = table(readfile(caught() + "/z" + n + ".dat"), ' ');
      ASSERT_EQ(line.size(), 21u);
      ASSERT_EQ(bars.size(), 21u);
      ASSERT_EQ(z.size(), 21u);
      for (std::size_t k = 0; k < 21; ++k) {
        const std::vector<double>& c = cells[3 * k + static_cast<std::size_t>(curve - 1)];
        EXPECT_EQ(line[k], (std::vector<double>{c[1], c[6]}));
        // A lower end at or below 0, which a log scale cannot show, at half
        // the value.
        const double low = c[5] - nse * c[7] > 0 ? c[5] - nse * c[7] : c[5] / 2;
        EXPECT_EQ(bars[k], (std::vector<double>{c[1], c[5], c[7], low, c[5] + nse * c[7]}));
        const double want = (c[5] - c[6]) / c[7];
        EXPECT_EQ(z[k], (std::vector<double>{c[1], want}));
        // The check's own z, to the 4 decimals of its table.
        EXPECT_NEAR(z[k][1], c[9], 5.0001e-5);
        if (std::abs(want) >= check::ZMAX) faults.push_back({c[1], c[5], want, double(curve)});
      }
      // Each series drawn in both panels, in its own style.
      const std::string bar =
          "\"bars" + n + ".dat\" using (at($1, " + n + ")):2:4:5 with yerrorbars ";
      ASSERT_NE(gp.find(bar), std::string::npos) << gp;
      const std::size_t at = gp.find(bar) + bar.size();
      const std::string style = gp.substr(at, gp.find(" pointsize", at) - at);
      EXPECT_TRUE(style.starts_with("linecolor rgb \"#")) << style;
      styles.push_back(style);
      EXPECT_NE(
          gp.find(style + " pointsize 0.9 title \"" + taus[curve - 1] + ", simulated, 2 SE\""),
          std::string::npos)
          << gp;
      EXPECT_NE(gp.find("\"calc" + n + ".dat\" using 1:2 with lines " + style), std::string::npos)
          << gp;
      EXPECT_NE(gp.find("\"z" + n + ".dat\" using (at($1, " + n + ")):2 with points " + style),
                std::string::npos)
          << gp;
    }
    for (std::size_t i = 0; i < styles.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_NE(after(styles[i], "rgb "), after(styles[j], "rgb "));
        EXPECT_NE(after(styles[i], "pointtype "), after(styles[j], "pointtype "));
      }
    }
    EXPECT_EQ(faults.size(), r.faults);
    if (faults.empty()) {
      EXPECT_EQ(access((caught() + "/out.dat").c_str(), F_OK), -1);
      EXPECT_NE(gp.find("title \"at fault: |z| >= 4.5 (none)\""), std::string::npos) << gp;
    } else {
      EXPECT_EQ(table(readfile(caught() + "/out.dat"), ' '), faults);
      EXPECT_NE(gp.find("\"out.dat\" using (at($1, $4)):2 with points"), std::string::npos) << gp;
      EXPECT_NE(gp.find("\"out.dat\" using (at($1, $4)):3 with points"), std::string::npos) << gp;
    }
  }
}

// The figures are the check's: a file it refuses, or a chart it will not
// compute, is refused with its message under the file's own name and its
// status, and a check that fails or is missing draws nothing either.
TEST_F(PlotScript, TheCheckDecidesWhatIsDrawn) {
  // The first cell of a run, with L too wide for its field, and with a mean
  // delay far from the computed 486.43.
  const std::string stars = dir_.path() + "/stars.txt";
  writefile(stars, " \r\n" + fileline(0.1, 100.0, 0, 0.0, 25000, 0, 486.4) + "\r\n");
  const std::string inconsistent = dir_.path() + "/off.txt";
  writefile(inconsistent, " \r\n" + fileline(0.1, 2.814, 0, 0.0, 25000, 0, 400.0) + "\r\n");
  const std::string slow = dir_.path() + "/slow.txt";
  writefile(slow, " \r\n" + fileline(0.001, 2.814, 0, 0.0, 25000, 0, 4000.0) + "\r\n");
  // A check that will not compute the chart, as one that bounds its work
  // refuses, and one that fails.
  const std::string refusing = dir_.path() + "/refusing";
  program(refusing, "echo \"ewma-arl-check: $3: lambda 0.001: would take hours\" >&2; exit 2\n");
  const std::string failing = dir_.path() + "/failing";
  program(failing, "echo 'out of memory' >&2; exit 70\n");
  // A copy of the script with a check in the build tree beside it, and one
  // where there is none and none on the PATH either.
  const std::string beside = dir_.path() + "/beside", alone = dir_.path() + "/alone";
  ASSERT_EQ(shell("mkdir -p " + shquote(beside + "/tools") + " " + shquote(beside + "/build") +
                  " " + shquote(alone + "/tools") + " && cp " + shquote(TOOL) + " " +
                  shquote(beside + "/tools") + " && cp " + shquote(TOOL) + " " +
                  shquote(alone + "/tools"))
                .status,
            0);
  program(beside + "/build/ewma-arl-check",
          "echo \"ewma-arl-check: $3: the one beside\" >&2; exit 2\n");
  const struct {
    const char* what;
    std::string result, check, tool, env;
    int status;
    std::string err;  // the start of standard error
    bool drawn;
  } rows[] = {
      {"a consistent run", TESTDATA + "/result.golden", checkprogram(), TOOL, "", 0, "", true},
      {"a run that is not consistent", inconsistent, checkprogram(), TOOL, "", 0,
       "plot-result: ewma-arl-check finds the run not consistent with the computed run lengths\n",
       true},
      {"a file the check refuses", stars, checkprogram(), TOOL, "", 2,
       "plot-result: " + stars + ", line 2: the L field \"******\"", false},
      {"a chart the check will not compute", slow, refusing, TOOL, "", 2,
       "plot-result: " + slow + ": lambda 0.001: would take hours\n", false},
      {"a check that fails", inconsistent, failing, TOOL, "", 1,
       "plot-result: " + failing + " failed (status 70): out of memory\n", false},
      {"no check where EWMA_ARL_CHECK says", inconsistent, dir_.path() + "/none", TOOL, "", 1,
       "plot-result: " + dir_.path() + "/none: not a program that can be run (EWMA_ARL_CHECK)\n",
       false},
      {"the check beside the script", slow, "", beside + "/tools/plot-result", "", 2,
       "plot-result: " + slow + ": the one beside\n", false},
      {"no check at hand", slow, "", alone + "/tools/plot-result",
       "PATH=" + shquote(dir_.path() + "/bin") + " ", 1,
       "plot-result: ewma-arl-check is not at hand", false},
  };
  ASSERT_EQ(shell("ln -s \"$(command -v dirname)\" " + shquote(dir_.path() + "/bin")).status, 0);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Outcome o = plotcaught(r.result, r.check, r.tool, r.env);
    ASSERT_EQ(o.status, r.status) << o.err;
    if (r.err.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_TRUE(o.err.starts_with(r.err)) << o.err;
    }
    EXPECT_EQ(count(script(), "yerrorbars") > 0, r.drawn) << script();
    EXPECT_EQ(access((dir_.path() + "/x.png").c_str(), F_OK) == 0, r.drawn);
    unlink((dir_.path() + "/x.png").c_str());
  }
}

// The title shows lambda and L as the file prints them, even where the two
// fields touch; the figures come from the check, a stand-in here.
TEST_F(PlotScript, TitleShowsTheChartAsTheFilePrintsIt) {
  const Outcome csv =
      shell(shquote(checkprogram()) + " --csv " + shquote(TESTDATA + "/result.golden") + " >" +
            shquote(dir_.path() + "/golden.csv"));
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::string check = dir_.path() + "/check";
  program(check, "cat " + shquote(dir_.path() + "/golden.csv") + "\n");
  const struct {
    double lambda, L;
    const char* title;
  } rows[] = {
      {0.1, 2.814, "lambda = 0.100, L = 2.814"},
      {0.05, 12.5, "lambda = 0.050, L = 12.500"},
      {0.1, 100.0, "lambda = 0.100, L = ******"},
      {0.1, NaN, "lambda = 0.100, L = NaN"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    const std::string result = dir_.path() + "/chart.txt";
    writefile(result, " \r\n" + fileline(r.lambda, r.L, 0, 0.0, 25000, 0, 480.0) + "\r\n");
    const Outcome o = plotcaught(result, check);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(script().find(std::string("set multiplot title \"EWMA chart with exact limits: ") +
                            r.title + "\"\n"),
              std::string::npos)
        << script();
  }
}

// The help alone is shown, with nothing drawn; beside other arguments it is a
// file name like any other.
TEST_F(PlotResult, HelpAloneShowsTheUsage) {
  const Outcome help = shell(shquote(TOOL) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("usage: plot-result RESULTFILE OUT.png\n")) << help.out;
  const Outcome named =
      shell("cd " + shquote(dir_.path()) + " && EWMA_ARL_CHECK=" + shquote(checkprogram()) + " " +
            shquote(TOOL) + " --help x.png");
  EXPECT_EQ(named.status, 2);
  EXPECT_NE(named.err.find("--help: no such result file"), std::string::npos) << named.err;
}

TEST_F(PlotResult, TakesFileNamesLiterally) {
  // Blanks, quotes, a leading dash, an awk assignment and shell syntax are
  // all just characters of the names.
  const std::string sub = dir_.path() + "/a b'c\"d $HOME";
  ASSERT_EQ(shell("mkdir " + shquote(sub)).status, 0);
  const std::string result = "x=$(touch pwned).txt";
  writefile(sub + "/" + result, readfile(TESTDATA + "/result.golden"));
  const std::string out = "-x `touch pwned` *.png";
  const Outcome o = shell("cd " + shquote(sub) + " && EWMA_ARL_CHECK=" + shquote(checkprogram()) +
                          " " + shquote(TOOL) + " " + shquote(result) + " " + shquote(out));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  expectpng(sub + "/" + out, 800, 600);
  EXPECT_NE(access((sub + "/pwned").c_str(), F_OK), 0);
  EXPECT_EQ(shell("ls -A " + shquote(sub)).out, out + "\n" + result + "\n");
}

// A cell without detections has ARL 0, which a log scale cannot show: it is
// left out and counted, and a curve of such cells alone is not drawn.
TEST_F(PlotScript, LeavesOutCellsWithoutDetections) {
  const std::vector<std::string> golden = goldenlines();
  ASSERT_EQ(golden.size(), 64u);
  // The cell at `place` in the grid's order, tau the faster, with none of
  // its sequences signalling after the change.
  const auto nodetection = [](int place) {
    const std::int32_t tau = celltau(place);
    return fileline(0.1, 2.814, tau, celldelta(place), 0, tau == 0 ? 0 : 1500, 0.0);
  };
  std::vector<std::string> one = golden, curve = golden, cut(golden.begin(), golden.begin() + 11),
                           emptyfirst = golden;
  one[1 + 7] = nodetection(7);
  for (int place = 2; place < NCELL; place += NTAU) curve[1 + place] = nodetection(place);
  emptyfirst[0] = "";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* leftout;  // nullptr: none
    std::size_t curves;
  } rows[] = {
      {"every cell with detections", golden, nullptr, 3},
      {"a run cut short", cut, nullptr, 3},
      {"an empty blank line", emptyfirst, nullptr, 3},
      {"one cell without detections", one, "left out 1 of 63 cells without detections", 3},
      {"a change point without detections", curve, "left out 21 of 63 cells without detections", 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string result = dir_.path() + "/cells.txt";
    writefile(result, joined(r.lines));
    const Outcome o = plotcaught(result);
    EXPECT_EQ(o.status, 0) << o.err;
    if (r.leftout == nullptr) {
      EXPECT_EQ(o.err.find("left out"), std::string::npos) << o.err;
    } else {
      EXPECT_NE(o.err.find(r.leftout), std::string::npos) << o.err;
    }
    EXPECT_EQ(count(script(), "with yerrorbars"), r.curves) << script();
  }
}

// Nothing that is not a result file is drawn, and nothing that is not a
// regular file is read at all: a pipe would be read twice or wait for ever,
// an endless or huge input read on.
TEST_F(PlotResult, RefusesWhatItCannotDraw) {
  std::string nosignal = " \r\n";
  for (int place = 0; place < NCELL; ++place)
    nosignal += fileline(0.1, NaN, celltau(place), celldelta(place), 0, 0, 0) + "\r\n";
  const std::string cell = fileline(0.1, 2.814, 0, 0.0, 25000, 0, 486.0);
  const std::string drawable = " \r\n" + cell + "\r\n";
  const std::string result = dir_.path() + "/result.txt", out = dir_.path() + "/none.png";
  const std::string nodir = dir_.path() + "/missing/x.png";
  const std::string at = result + ", line ";
  const struct {
    const char* what;
    std::string content;  // "-": no result file at all
    const char* make;     // a command that makes the file $R instead, or nullptr
    std::vector<std::string> args;
    int status;
    std::string message;
  } rows[] = {
      {"no arguments", "", nullptr, {}, 2, "usage"},
      {"one argument", "", nullptr, {result}, 2, "usage"},
      {"three arguments", drawable, nullptr, {result, out, out}, 2, "usage"},
      {"no result file", "-", nullptr, {result, out}, 2, "no such result file"},
      {"a directory", "-", nullptr, {dir_.path(), out}, 2, "is a directory"},
      {"an empty file", "", nullptr, {result, out}, 2, result + ": no cell lines"},
      {"only the blank first line", " \r\n", nullptr, {result, out}, 2, result + ": no cell lines"},
      {"text",
       "lambda, L, tau, delta, count, ARL\r\n" + cell + "\r\n",
       nullptr,
       {result, out},
       2,
       at + "1: "},
      {"a cell line cut short", cell.substr(0, 77) + "\r\n", nullptr, {result, out}, 2, at + "1: "},
      {"a cell line with more after it",
       " \r\n" + cell + " \r\n",
       nullptr,
       {result, out},
       2,
       at + "2: "},
      {"a console line",
       cellline(0, 0.0, 25000, 0, 486.0) + "\r\n",
       nullptr,
       {result, out},
       2,
       at + "1: "},
      {"ARL in asterisks",
       " \r\n" + fileline(0.1, 9.0, 0, 0.0, 1, 0, 100000.0) + "\r\n",
       nullptr,
       {result, out},
       2,
       at + "2: the ARL field"},
      {"ARL NaN",
       " \r\n" + fileline(0.1, 2.814, 0, 0.0, 1, 0, NaN) + "\r\n",
       nullptr,
       {result, out},
       2,
       at + "2: the ARL field"},
      {"ARL infinite",
       " \r\n" + fileline(0.1, 2.814, 0, 0.0, 1, 0, INF) + "\r\n",
       nullptr,
       {result, out},
       2,
       at + "2: the ARL field"},
      {"no cell with a detection",
       nosignal,
       nullptr,
       {result, out},
       1,
       "none of its 63 cells has a detection"},
      {"a pipe", "-", "mkfifo \"$R\"", {result, out}, 2, "not a regular file"},
      {"an endless device", "-", nullptr, {"/dev/zero", out}, 2, "not a regular file"},
      {"a 2 GB sparse file",
       "-",
       "truncate -s 2G \"$R\"",
       {result, out},
       2,
       "larger than any result file"},
      {"a 50 MB line",
       "-",
       "head -c 50000000 /dev/zero | tr '\\0' 1 >\"$R\"",
       {result, out},
       2,
       "larger than any result file"},
      {"a picture name that is a directory",
       drawable,
       nullptr,
       {result, dir_.path()},
       2,
       "is a directory"},
      {"a picture that cannot be written", drawable, nullptr, {result, nodir}, 1, "cannot write"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    unlink(result.c_str());
    if (r.make != nullptr) {
      ASSERT_EQ(shell("R=" + shquote(result) + "; " + r.make).status, 0);
    } else if (r.content != "-") {
      writefile(result, r.content);
    }
    std::string command = "EWMA_ARL_CHECK=" + shquote(checkprogram()) + " " + shquote(TOOL);
    for (const std::string& arg : r.args) {
      command += ' ';
      command += shquote(arg);
    }
    const Outcome o = shell(command);
    EXPECT_EQ(o.status, r.status) << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    EXPECT_EQ(count(o.err, "\n"), 1u) << o.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a picture was written";
  }
  unlink(result.c_str());
}

// A picture name that is the result file itself, by any name or link, is
// refused before anything is written.
TEST_F(PlotResult, NeverWritesOverTheResultFile) {
  const std::string result = dir_.path() + "/result.txt";
  const std::string golden = readfile(TESTDATA + "/result.golden");
  writefile(result, golden);
  const std::string symlink = dir_.path() + "/link.png", hardlink = dir_.path() + "/hard.png";
  ASSERT_EQ(shell("ln -s result.txt " + shquote(symlink) + " && ln " + shquote(result) + " " +
                  shquote(hardlink))
                .status,
            0);
  const struct {
    const char* what;
    std::string result, out;
  } rows[] = {
      {"the same name", result, result},
      {"another spelling of it", result, dir_.path() + "/./result.txt"},
      {"a symbolic link to it", result, symlink},
      {"a hard link to it", result, hardlink},
      {"the result through a symbolic link", symlink, result},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Outcome o = plot(r.result, r.out);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, "plot-result: " + r.out +
                         ": is the result file itself; give the picture another name\n");
    EXPECT_EQ(readfile(result), golden);
    EXPECT_EQ(shell("test -L " + shquote(symlink)).status, 0);
  }
  EXPECT_EQ(shell("ls -A " + shquote(dir_.path())).out, "hard.png\nlink.png\nresult.txt\n");
}

// However writing the picture fails (gnuplot failing, a full disk as a file
// size limit, a signal) or the work files (a full TMPDIR, as the same limit
// met by the copy of the result file or by the check's table), it says why,
// an old picture of the name stays as it was, a new name gets no file, and
// no part of a picture is left beside them.
TEST_F(PlotResult, AFailedWriteLeavesThePictureAsItWas) {
  const std::string gnuplot = shell("command -v gnuplot").out;
  ASSERT_FALSE(gnuplot.empty());
  // gnuplot freed from the limit, so that the limit meets the picture only
  // as it is put beside the old one.
  const std::string unlimited =
      "ulimit -f unlimited && exec " + shquote(gnuplot.substr(0, gnuplot.size() - 1)) + " \"$@\"\n";
  const std::string cut = "printf '\\211PNG\\r\\n\\032\\n' >plot.png\n";
  // The script's own process id, for the signal.
  const std::string pid = "sh -c 'echo $$ >\"$PIDFILE\" && exec \"$0\" \"$@\"' ";
  const std::string ignored = "trap '' XFSZ && ";
  const std::vector<FailedDrawing> rows = {
      {"gnuplot fails after writing part of the picture",
       "",
       "",
       {{"gnuplot", cut + "exit 1\n"}},
       "gnuplot failed"},
      {"gnuplot writes part of the picture and ends well",
       "",
       "",
       {{"gnuplot", cut}},
       "no whole picture"},
      {"the limit met by gnuplot", "", "prlimit --fsize=10000 ", {}, "gnuplot failed"},
      {"the limit met by gnuplot, SIGXFSZ ignored",
       ignored,
       "prlimit --fsize=10000 ",
       {},
       "no whole picture"},
      {"the limit met beside the picture",
       "",
       "prlimit --fsize=10000:unlimited ",
       {{"gnuplot", unlimited}},
       "cannot write the picture"},
      {"the limit met beside the picture, SIGXFSZ ignored",
       ignored,
       "prlimit --fsize=10000:unlimited ",
       {{"gnuplot", unlimited}},
       "cannot write the picture"},
      {"the copy of the result file meets the limit",
       ignored,
       "prlimit --fsize=1000 ",
       {},
       "plot-result: cannot write the work files in "},
      {"the check's table meets the limit",
       ignored,
       "prlimit --fsize=5100 ",
       {},
       "plot-result: cannot write the work files in "},
      {"a signal as the picture is put beside it",
       "",
       pid,
       {{"cmp", "kill -TERM \"$(cat \"$PIDFILE\")\"\n"}},
       ""},
  };
  // The check's table, made once, from a stand-in that gives it.
  const std::string table = dir_.path() + "/golden.csv", check = dir_.path() + "/check";
  ASSERT_EQ(shell(shquote(checkprogram()) + " --csv " + shquote(TESTDATA + "/result.golden") +
                  " >" + shquote(table))
                .status,
            0);
  program(check, "cat " + shquote(table) + "\n");
  expectpicturekept(dir_.path(), "EWMA_ARL_CHECK=" + shquote(check),
                    shquote(TOOL) + " " + shquote(TESTDATA + "/result.golden"), "", rows);
}

}  // namespace
}  // namespace ewma
