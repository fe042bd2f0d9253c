#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/lines.h"
#include "tools/testshell.h"

namespace ewma {
namespace {

const std::string TOOL = EWMA_PLOT_RESULT;
const std::string TESTDATA = EWMA_TESTDATA;

// ewma-arl-check as a program that plot-result can start by its path alone:
// the built one, or, where the tests' programs run under an emulator, a
// script that starts it there.
const std::string& checkprogram() {
  static const TempDir dir;
  static const std::string path = [] {
    const std::string built = EWMA_ARL_CHECK_PROGRAM;
    const std::string line = shprogram(built);
    if (line == shquote(built)) return built;
    const std::string script = dir.path() + "/ewma-arl-check";
    writefile(script, "#!/bin/sh\nexec " + line + " \"$@\"\n");
    chmod(script.c_str(), 0755);
    return script;
  }();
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

class PlotResult : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shell("command -v gnuplot").status, 0)
        << "gnuplot is missing: install the Debian package gnuplot-nox";
  }

  // With `check` as the ewma-arl-check to use, "" for none.
  Outcome plot(const std::string& result, const std::string& out,
               const std::string& check = checkprogram()) {
    return shell("EWMA_ARL_CHECK=" + shquote(check) + " " + shquote(TOOL) + " " + shquote(result) +
                 " " + shquote(out));
  }

  TempDir dir_;
};

TEST_F(PlotResult, CommittedRunGivesAPictureOfTheSetSize) {
  for (const std::string& check : {checkprogram(), std::string()}) {
    SCOPED_TRACE(check.empty() ? "without the check" : "with the check");
    const std::string out = dir_.path() + "/arl.png";
    const Outcome o = plot(TESTDATA + "/result.golden", out, check);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    expectpng(out, 800, 600);
    unlink(out.c_str());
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

// What goes to gnuplot, caught by a stand-in for it: the computed mean
// delays as lines, the simulated ones as points with bars of two standard
// errors, each from ewma-arl-check's table of the file.
class PlotScript : public PlotResult {
 protected:
  void SetUp() override {
    const std::string fake = dir_.path() + "/bin";
    ASSERT_EQ(shell("mkdir " + shquote(fake) + " " + shquote(caught())).status, 0);
    writefile(fake + "/gnuplot",
              "#!/bin/sh\ncp ./*.gp ./*.dat \"$CAUGHT\"/ && printf x >plot.png\n");
    ASSERT_EQ(shell("chmod +x " + shquote(fake + "/gnuplot")).status, 0);
    path_ = "PATH=" + shquote(fake) + ":\"$PATH\" CAUGHT=" + shquote(caught()) + " ";
  }
  std::string caught() const { return dir_.path() + "/caught"; }
  Outcome plotcaught(const std::string& result, const std::string& check = checkprogram()) {
    return shell(path_ + "EWMA_ARL_CHECK=" + shquote(check) + " " + shquote(TOOL) + " " +
                 shquote(result) + " " + shquote(dir_.path() + "/x.png"));
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
      ++n;
    return n;
  }
  std::string path_;
};

TEST_F(PlotScript, ComputedLinesAndSimulatedBars) {
  const std::string result = TESTDATA + "/result.golden";
  const Outcome o = plotcaught(result);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string script = readfile(caught() + "/plot.gp");
  EXPECT_EQ(count(script, "with lines"), 3u) << script;
  EXPECT_EQ(count(script, "with yerrorbars"), 3u) << script;
  EXPECT_EQ(count(script, "linespoints"), 0u) << script;

  const Outcome csv = shell(shquote(checkprogram()) + " --csv " + shquote(result));
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Past its header row.
  const std::vector<std::vector<double>> cells = table(csv.out.substr(csv.out.find('\n') + 1), ',');
  ASSERT_EQ(cells.size(), 63u);
  for (int curve = 1; curve <= 3; ++curve) {
    SCOPED_TRACE(curve);
    const std::vector<std::vector<double>> line =
        table(readfile(caught() + "/calc" + std::to_string(curve) + ".dat"), ' ');
    const std::vector<std::vector<double>> bars =
        table(readfile(caught() + "/bars" + std::to_string(curve) + ".dat"), ' ');
    ASSERT_EQ(line.size(), 21u);
    ASSERT_EQ(bars.size(), 21u);
    for (std::size_t k = 0; k < 21; ++k) {
      const std::vector<double>& c = cells[3 * k + static_cast<std::size_t>(curve - 1)];
      EXPECT_EQ(line[k], (std::vector<double>{c[1], c[6]}));
      EXPECT_EQ(bars[k], (std::vector<double>{c[1], c[5], c[7]}));
    }
  }
}

TEST_F(PlotScript, WithoutTheCheckOrAFileItCannotUse) {
  const std::string stars = dir_.path() + "/stars.txt";
  writefile(stars, " \r\n" + fileline(0.1, 100.0, 0, 0.5, 25000, 0, 26.7) + "\r\n");
  const std::string inconsistent = dir_.path() + "/off.txt";
  // A file made anew during a run has no blank line and starts at any cell.
  writefile(inconsistent, fileline(0.1, 2.814, 0, 0.5, 25000, 0, 26.7) + "\r\n");
  const struct {
    const char* what;
    std::string result, check;
    bool computed;
    const char* err;
  } rows[] = {
      {"no check", TESTDATA + "/result.golden", "", false, ""},
      {"a file the check cannot use", stars, checkprogram(), false,
       "plot-result: drawn without the computed values: ewma-arl-check: "},
      {"a run that is not consistent", inconsistent, checkprogram(), true,
       "plot-result: ewma-arl-check finds the run not consistent with the computed run lengths\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Outcome o = plotcaught(r.result, r.check);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.err.starts_with(r.err)) << o.err;
    const std::string script = readfile(caught() + "/plot.gp");
    EXPECT_EQ(count(script, "yerrorbars") > 0, r.computed) << script;
    EXPECT_EQ(count(script, "linespoints") > 0, !r.computed) << script;
  }
}

TEST_F(PlotResult, TakesFileNamesLiterally) {
  // Blanks, quotes, a leading dash, an awk assignment and shell syntax are
  // all just characters of the names.
  const std::string sub = dir_.path() + "/a b'c\"d $HOME";
  ASSERT_EQ(shell("mkdir " + shquote(sub)).status, 0);
  const std::string result = "x=$(touch pwned).txt";
  writefile(sub + "/" + result, readfile(TESTDATA + "/result.golden"));
  const std::string out = "-x `touch pwned` *.png";
  const Outcome o = shell("cd " + shquote(sub) + " && " + shquote(TOOL) + " " + shquote(result) +
                          " " + shquote(out));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  expectpng(sub + "/" + out, 800, 600);
  EXPECT_NE(access((sub + "/pwned").c_str(), F_OK), 0);
}

// The fields are taken by column, so values that fill their fields and touch
// a neighbour still read right, and a cell whose delay cannot go on a log
// scale is left out and counted.
TEST_F(PlotResult, LeavesOutCellsALogScaleCannotShow) {
  struct Row {
    const char* what;
    double lambda, L;
    std::int32_t tau;
    double delta, ndetect;
    std::int32_t nfalse;
    double arl;
    bool drawn;
  };
  const Row rows[] = {
      {"an ordinary cell", 0.1, 2.814, 25, 1.375, 25000, 0, 3.9, true},
      {"no detections, ARL 0", 0.1, 2.814, 25, 0.0, 0, 25000, 0.0, false},
      {"lambda and L fields touch", 0.05, 12.5, 0, 2.5, 25000, 0, 41.25, true},
      {"L in asterisks", 0.1, 100.0, 50, 1.0, 25000, 0, 7.5, true},
      {"L is NaN, so no signal", 0.1, NaN, 0, 1.0, 0, 0, 0.0, false},
      {"ARL fills its field, touching the false alarms", 0.1, 9.0, 0, 0.0, 3, 0, 99999.99, true},
      {"ARL in asterisks", 0.1, 9.0, 0, 0.0, 1, 0, 100000.0, false},
      {"ARL NaN", 0.1, 2.814, 0, 0.0, 1, 0, NaN, false},
      {"ARL infinite", 0.1, 2.814, 0, 0.0, 1, 0, INF, false},
  };
  // Each file also holds one cell that is drawn and one that is not.
  const std::string drawn = fileline(0.1, 2.814, 0, 0.5, 25000, 0, 26.7);
  const std::string notdrawn = fileline(0.1, 2.814, 50, 0.0, 0, 25000, 0.0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string row = fileline(r.lambda, r.L, r.tau, r.delta, r.ndetect, r.nfalse, r.arl);
    ASSERT_EQ(row.size(), 78u);
    const std::string result = dir_.path() + "/cells.txt", out = dir_.path() + "/cells.png";
    writefile(result, " \r\n" + row + "\r\n" + drawn + "\r\n" + notdrawn + "\r\n");
    const Outcome o = plot(result, out);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(r.drawn ? "left out 1 of 3 cells" : "left out 2 of 3 cells"),
              std::string::npos)
        << o.err;
    expectpng(out, 800, 600);
  }
}

// Lines that are not cells of the result layout are passed over.
TEST_F(PlotResult, PassesOverLinesThatAreNotCells) {
  const std::string cell = fileline(0.1, 2.814, 0, 0.5, 25000, 0, 26.7);
  const struct {
    const char* what;
    std::string line;
  } rows[] = {
      {"an empty line", ""},
      {"text", "lambda, L, tau, delta, count, ARL"},
      {"a cell line cut short", cell.substr(0, 77)},
      {"a cell line with more after it", cell + " "},
      {"a console line", cellline(0, 0.5, 25000, 0, 26.7)},
  };
  const std::string notdrawn = fileline(0.1, 2.814, 50, 0.0, 0, 25000, 0.0);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string result = dir_.path() + "/lines.txt", out = dir_.path() + "/lines.png";
    writefile(result, r.line + "\r\n" + cell + "\r\n" + notdrawn + "\r\n");
    const Outcome o = plot(result, out);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("left out 1 of 2 cells"), std::string::npos) << o.err;
  }
}

TEST_F(PlotResult, RefusesWhatItCannotDraw) {
  std::string nosignal = " \r\n";
  for (int k = 0; k <= 20; ++k) {
    for (std::int32_t tau : {0, 25, 50})
      nosignal += fileline(2.0, 2.814, tau, k * 0.125, 0, 0, 0) + "\r\n";
  }
  const std::string drawable = " \r\n" + fileline(0.1, 2.814, 0, 0.5, 25000, 0, 26.7) + "\r\n";
  const std::string result = dir_.path() + "/result.txt", out = dir_.path() + "/none.png";
  const std::string nodir = dir_.path() + "/missing/x.png";
  const struct {
    const char* what;
    const char* content;  // nullptr: no result file at all
    std::vector<std::string> args;
    int status;
    const char* message;
  } rows[] = {
      {"no arguments", "", {}, 2, "usage"},
      {"one argument", "", {result}, 2, "usage"},
      {"no result file", nullptr, {result, out}, 2, "no such result file"},
      {"an empty file", "", {result, out}, 1, "no result lines"},
      {"only the blank first line", " \r\n", {result, out}, 1, "no result lines"},
      {"no cell with a detection", nosignal.c_str(), {result, out}, 1, "none of its 63 cells"},
      {"a picture name that is a directory",
       drawable.c_str(),
       {result, dir_.path()},
       2,
       "is a directory"},
      {"a picture that cannot be written", drawable.c_str(), {result, nodir}, 1, "cannot write"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    unlink(result.c_str());
    if (r.content != nullptr) writefile(result, r.content);
    std::string command = shquote(TOOL);
    for (const std::string& arg : r.args) {
      command += ' ';
      command += shquote(arg);
    }
    const Outcome o = shell(command);
    EXPECT_EQ(o.status, r.status) << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a picture was written";
  }
}

}  // namespace
}  // namespace ewma
