// The whole check in-process: files made with the program's own line
// layout in a scratch directory, the table, the verdict and the messages
// into strings.
#include "check/check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "arl/runlength.h"
#include "check/grid.h"
#include "io/lines.h"
#include "tools/testfiles.h"

namespace ewma::check {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct Ran {
  int status;
  std::string out, err;
  std::vector<std::string> lines;  // of out
};

Ran check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Ran r{checkmain(args, out, err), out.str(), err.str(), {}};
  std::istringstream text(r.out);
  for (std::string line; std::getline(text, line);) r.lines.push_back(line);
  return r;
}

std::vector<std::string> csvfields(const std::string& row) {
  std::vector<std::string> f;
  std::istringstream in(row);
  for (std::string x; std::getline(in, x, ',');) f.push_back(x);
  if (!row.empty() && row.back() == ',') f.emplace_back();
  return f;
}

// One cell of a file as the check reads it.
struct Cell {
  double ndetect;
  std::int32_t nfalse;
  double arl;
};

std::vector<Figures> computed(double lambda, double L) {
  std::vector<double> deltas;
  for (int k = 0; k < NSHIFT; ++k) deltas.push_back(k * 0.125);
  std::vector<Figures> f;
  for (const CellFigures& c : runlengths(Model{.lambda = lambda, .L = L}, deltas, TAUS))
    f.push_back(c.fig);
  return f;
}

// A run whose every figure is as near the computed value as the print allows.
std::vector<Cell> exactrun(const std::vector<Figures>& f) {
  std::vector<Cell> cells;
  for (const Figures& x : f) {
    const std::int32_t nfalse = static_cast<std::int32_t>(std::lround(NTRIAL * x.pfalse));
    cells.push_back({static_cast<double>(NTRIAL - nfalse), nfalse, x.mean});
  }
  return cells;
}

class CheckFile : public ::testing::Test {
 protected:
  // The file of `cells` from place `first` on, with the blank first line.
  std::string write(const std::vector<Cell>& cells, double lambda = 0.1, double L = 2.814,
                    int first = 0) {
    std::string text = " \r\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const int place = first + static_cast<int>(i);
      text += fileline(lambda, L, celltau(place), celldelta(place), cells[i].ndetect,
                       cells[i].nfalse, cells[i].arl) +
              "\r\n";
    }
    const std::string path = dir_.path() + "/result.txt";
    writefile(path, text);
    return path;
  }

  static const std::vector<Figures>& usual() {
    static const std::vector<Figures> f = computed(0.1, 2.814);
    return f;
  }

  TempDir dir_;
};

TEST_F(CheckFile, FiguresAtTheComputedValuesAreConsistent) {
  const Ran r = check({write(exactrun(usual()))});
  EXPECT_EQ(r.status, CONSISTENT) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.lines.size(), 1u + NCELL + 1u);
  EXPECT_EQ(r.lines[0],
            " tau  delta   count  false  expected      ARL  computed        SE  z false  z delay");
  EXPECT_EQ(r.lines[1],
            "   0  0.000  25000.      0       0.0   486.43    486.43    3.1071        -     0.00");
  EXPECT_EQ(r.lines[2].substr(0, 55), "  25  0.000  23497.   1503    1503.1   491.82    491.82");
  // At most half a unit of the print's last digit, over its standard error.
  EXPECT_EQ(r.lines.back().substr(0, 23), "63 cells; largest |z| 0");
  EXPECT_NE(r.lines.back().find("on 105 degrees of freedom, p = 1;"), std::string::npos)
      << r.lines.back();
  EXPECT_TRUE(r.lines.back().ends_with("; consistent with the computed run lengths"));
}

// A fault in one cell is named in its line and in the verdict.
TEST_F(CheckFile, OneFigureMovedBySixStandardErrorsIsNamed) {
  const struct {
    int place;
    bool delay;  // else the false alarms
    double by;   // standard errors
    const char* cell;
  } rows[] = {{0, true, 6, "tau 0, delta 0.000"},
              {62, true, -6, "tau 50, delta 2.500"},
              {25, true, 6, "tau 25, delta 1.000"},
              {25, false, 6, "tau 25, delta 1.000"},
              {53, false, -6, "tau 50, delta 2.125"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cell);
    std::vector<Cell> cells = exactrun(usual());
    const Figures& f = usual()[static_cast<std::size_t>(row.place)];
    Cell& c = cells[static_cast<std::size_t>(row.place)];
    if (row.delay) {
      c.arl += row.by * printedse(f.sd, c.ndetect);
    } else {
      const double moved = std::round(row.by * std::sqrt(NTRIAL * f.pfalse * (1.0 - f.pfalse)));
      c.nfalse += static_cast<std::int32_t>(moved);
      c.ndetect -= moved;
    }
    const Ran r = check({write(cells)});
    EXPECT_EQ(r.status, INCONSISTENT);
    ASSERT_EQ(r.lines.size(), 1u + NCELL + 1u);
    for (int i = 0; i < NCELL; ++i)
      EXPECT_EQ(r.lines[1 + static_cast<std::size_t>(i)].ends_with("  <-"), i == row.place) << i;
    EXPECT_NE(r.lines.back().find(std::string("NOT consistent with the computed run lengths: "
                                              "|z| >= 4.5 at ") +
                                  row.cell),
              std::string::npos)
        << r.lines.back();
    EXPECT_NE(r.lines.back().find(std::string(row.delay ? "mean delay" : "false alarms") + " at " +
                                  row.cell),
              std::string::npos)
        << r.lines.back();
  }
}

// Every cell 3.5 standard errors off: no cell alone fails, the run does.
TEST_F(CheckFile, ManyModestDeviationsFailTheChiSquare) {
  std::vector<Cell> cells = exactrun(usual());
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i].arl += 3.5 * printedse(usual()[i].sd, cells[i].ndetect);
  const Ran r = check({write(cells)});
  EXPECT_EQ(r.status, INCONSISTENT);
  EXPECT_TRUE(r.lines.back().ends_with("NOT consistent with the computed run lengths: p <= 1e-4"))
      << r.lines.back();
}

TEST_F(CheckFile, RunCutShortSaysHowMany) {
  const std::vector<Cell> all = exactrun(usual());
  const std::vector<Cell> head(all.begin(), all.begin() + 10), tail(all.begin() + 40, all.end());
  const Ran first = check({write(head)});
  EXPECT_EQ(first.status, CONSISTENT);
  EXPECT_EQ(first.lines.size(), 1u + 10u + 1u);
  EXPECT_TRUE(first.lines.back().starts_with("10 of 63 cells (a run cut short); ")) << first.out;
  const Ran last = check({write(tail, 0.1, 2.814, 40)});
  EXPECT_EQ(last.status, CONSISTENT);
  EXPECT_TRUE(last.lines[1].starts_with("  25  1.625")) << last.lines[1];
  EXPECT_TRUE(last.lines.back().starts_with("23 of 63 cells (the first cells missing); "))
      << last.out;
}

// Charts that cannot signal report 0, 0, 0.00 in every cell, and the check
// wants exactly that.
TEST_F(CheckFile, ChartsThatCannotSignal) {
  for (const auto& [lambda, L] : {std::pair{2.0, 2.814},
                                  {0.0, 2.814},
                                  {0.1, NaN},
                                  {0.1, INF},
                                  {0.0, -INF},
                                  {NaN, 3.0},
                                  {INF, 3.0}}) {
    SCOPED_TRACE(testing::Message() << lambda << " " << L);
    std::vector<Cell> cells(NCELL, Cell{0, 0, 0.0});
    const Ran r = check({write(cells, lambda, L)});
    EXPECT_EQ(r.status, CONSISTENT) << r.err;
    ASSERT_EQ(r.lines.size(), 1u + NCELL + 1u);
    EXPECT_EQ(
        r.lines[1],
        "   0  0.000      0.      0       0.0     0.00      0.00         -        -        -");
    EXPECT_TRUE(r.lines.back().ends_with("every cell reports 0, 0, 0.00: consistent"))
        << r.lines.back();
    cells[4] = {1, 0, 7.0};
    const Ran bad = check({write(cells, lambda, L)});
    EXPECT_EQ(bad.status, INCONSISTENT);
    EXPECT_TRUE(bad.lines[5].ends_with("  <-"));
    EXPECT_NE(bad.lines.back().find("NOT consistent: 1 cell reports something other than 0, 0, "
                                    "0.00, the first at tau 25, delta 0.125"),
              std::string::npos)
        << bad.lines.back();
  }
}

TEST_F(CheckFile, ChartsOutsideTheComputationEndWithOneLine) {
  for (const auto& [lambda, L] :
       {std::pair{1.5, 2.814}, {-0.1, 2.814}, {0.1, -1.0}, {0.1, 0.0}, {0.1, -INF}}) {
    SCOPED_TRACE(testing::Message() << lambda << " " << L);
    const std::string path = write(std::vector<Cell>(3, Cell{25000, 0, 1.0}), lambda, L);
    const Ran r = check({path});
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("ewma-arl-check: " + path + ": lambda ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(
        ": the computed run lengths need 0 < lambda <= 1 and a positive, finite L\n"))
        << r.err;
  }
}

TEST_F(CheckFile, FilesItCannotUse) {
  const std::string path = dir_.path() + "/result.txt";
  const std::string stars = " \r\n" + fileline(0.1, 100.0, 0, 0.0, 25000, 0, 486.0) + "\r\n";
  const struct {
    const char* what;
    const char* content;  // nullptr: no file
    std::string arg;
    std::string message;
  } rows[] = {
      {"no file", nullptr, path, "ewma-arl-check: " + path + ": no such file\n"},
      {"a directory", "", dir_.path(),
       "ewma-arl-check: " + dir_.path() + ": is a directory, not a result file\n"},
      {"an empty file", "", path,
       "ewma-arl-check: " + path + ": no cell lines: not a result file of ewma-arl\n"},
      {"asterisks for L", stars.c_str(), path,
       "ewma-arl-check: " + path +
           ", line 2: the L field \"******\" is a value too wide for its 6 columns; the chart "
           "cannot be read from this file\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::remove(path.c_str());
    if (r.content != nullptr) writefile(path, r.content);
    for (bool csv : {false, true}) {
      const Ran got = csv ? check({"--csv", r.arg}) : check({r.arg});
      EXPECT_EQ(got.status, UNUSABLE);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, r.message);
    }
  }
}

// The same table as CSV with a header row and no verdict, the same status.
TEST_F(CheckFile, CsvHasTheTableAndTheStatus) {
  std::vector<Cell> cells = exactrun(usual());
  for (bool bad : {false, true}) {
    SCOPED_TRACE(bad);
    if (bad) cells[7].arl += 10.0;
    const Ran r = check({"--csv", write(cells)});
    EXPECT_EQ(r.status, bad ? INCONSISTENT : CONSISTENT);
    ASSERT_EQ(r.lines.size(), 1u + NCELL);
    EXPECT_EQ(r.lines[0],
              "tau,delta,count,false_alarms,expected_false_alarms,arl,arl_computed,se,"
              "z_false_alarms,z_arl");
    for (int i = 0; i < NCELL; ++i) {
      const std::vector<std::string> f = csvfields(r.lines[1 + static_cast<std::size_t>(i)]);
      ASSERT_EQ(f.size(), 10u) << r.lines[1 + static_cast<std::size_t>(i)];
      EXPECT_EQ(std::stoi(f[0]), celltau(i));
      EXPECT_EQ(std::stod(f[1]), celldelta(i));
      EXPECT_EQ(std::stod(f[2]), cells[static_cast<std::size_t>(i)].ndetect);
      EXPECT_EQ(f[8].empty(), celltau(i) == 0);
      EXPECT_NEAR(std::stod(f[6]), usual()[static_cast<std::size_t>(i)].mean,
                  1e-9 * usual()[static_cast<std::size_t>(i)].mean);
    }
  }
}

TEST(CheckComputed, UsualChartInControlArlAndNodeDoubling) {
  const Ran r = check({"--computed", "0.1", "2.814"});
  EXPECT_EQ(r.status, CONSISTENT);
  ASSERT_EQ(r.lines.size(), 1u + NCELL);
  EXPECT_EQ(r.lines[0],
            " tau  delta  expected  computed        SE        SD     q10     q50     q90");
  EXPECT_EQ(r.lines[1],
            "   0  0.000       0.0    486.43    3.1071    491.27      47     336    1126");
  EXPECT_EQ(r.lines[2],
            "  25  0.000    1503.1    491.82    3.2054    491.34      52     341    1132");

  // Every figure against the computation with twice the nodes.
  const Ran csv = check({"--csv", "--computed", "0.1", "2.814"});
  EXPECT_EQ(csv.status, CONSISTENT);
  ASSERT_EQ(csv.lines.size(), 1u + NCELL);
  EXPECT_EQ(csv.lines[0], "tau,delta,expected_false_alarms,arl_computed,se,sd,q10,q50,q90");
  std::vector<double> deltas;
  for (int k = 0; k < NSHIFT; ++k) deltas.push_back(k * 0.125);
  const Model fine{.lambda = 0.1, .L = 2.814, .nodes = 2 * nodesfor(Model{})};
  const std::vector<CellFigures> truth = runlengths(fine, deltas, TAUS);
  for (int i = 0; i < NCELL; ++i) {
    const std::vector<std::string> f = csvfields(csv.lines[1 + static_cast<std::size_t>(i)]);
    ASSERT_EQ(f.size(), 9u);
    const Figures& t = truth[static_cast<std::size_t>(i)].fig;
    EXPECT_NEAR(std::stod(f[2]), NTRIAL * t.pfalse, 1e-8 * NTRIAL * t.pfalse) << i;
    EXPECT_NEAR(std::stod(f[3]), t.mean, 1e-8 * t.mean) << i;
    EXPECT_NEAR(std::stod(f[5]), t.sd, 1e-8 * t.sd) << i;
    EXPECT_EQ(f[6], std::to_string(t.q10)) << i;
    EXPECT_EQ(f[7], std::to_string(t.q50)) << i;
    EXPECT_EQ(f[8], std::to_string(t.q90)) << i;
  }
}

TEST(CheckComputed, ArgumentsAndCharts) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // the start of it
  } rows[] = {
      {{}, UNUSABLE, "usage: ewma-arl-check [--csv] RESULTFILE\n"},
      {{"a", "b"}, UNUSABLE, "usage: "},
      {{"--computed", "0.1"}, UNUSABLE, "usage: "},
      {{"--cvs", "r.txt"}, UNUSABLE, "ewma-arl-check: unknown option \"--cvs\"\nusage: "},
      {{"--", "--csv"}, UNUSABLE, "ewma-arl-check: --csv: no such file\n"},
      {{"--computed", "0.1", "x"}, UNUSABLE, "ewma-arl-check: --computed: \"x\" is not a number"},
      {{"--computed", "0.1", "2.8x"}, UNUSABLE, "ewma-arl-check: --computed: \"2.8x\""},
      {{"--computed", "1.5", "3"},
       UNUSABLE,
       "ewma-arl-check: lambda 1.500, L 3.000: the computed run lengths need"},
      {{"--computed", "0.1", "-1"}, UNUSABLE, "ewma-arl-check: lambda 0.100, L -1.000: "},
      {{"--computed", "2", "3"}, CONSISTENT, ""},
      {{"--computed", "0.1", "nan"}, CONSISTENT, ""},
      {{"--computed", "+1", "3"}, CONSISTENT, ""},
      {{"--help"}, CONSISTENT, ""},
      {{"--version"}, CONSISTENT, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const Ran r = check(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_TRUE(r.err.starts_with(row.err)) << r.err;
    if (row.status == UNUSABLE) {
      EXPECT_EQ(r.out, "");
    } else if (row.args[0] == "--help") {
      EXPECT_TRUE(r.out.starts_with("usage: ewma-arl-check [--csv] RESULTFILE\n")) << r.out;
    } else if (row.args[0] == "--version") {
      EXPECT_EQ(r.out, "ewma-arl-check 1.0.0\n");
    } else {
      EXPECT_EQ(r.lines.size(), 1u + NCELL);
    }
  }
  // A chart that cannot signal has nothing to compute: all zero.
  const Ran none = check({"--computed", "2", "3"});
  EXPECT_EQ(none.lines[63],
            "  50  2.500       0.0      0.00         -         -       -       -       -");
  // lambda = 1: the geometric run length, 1 / P(|N(2.5, 1)| > 3) at delta 2.5.
  const Ran shewhart = check({"--csv", "--computed", "+1", "3"});
  const double p = 0.5 * std::erfc(0.5 / std::sqrt(2.0)) + 0.5 * std::erfc(5.5 / std::sqrt(2.0));
  EXPECT_NEAR(std::stod(csvfields(shewhart.lines[61])[3]), 1.0 / p, 1e-9);
}

// Against the closed forms: Q(1/2, y) = erfc(sqrt(y)), and for a whole k,
// Q(k, y) = exp(-y) times the sum over i < k of y^i / i!.
TEST(ChiSquare, UpperTailAgainstClosedForms) {
  for (double x : {0.01, 0.5, 1.0, 3.0, 10.0, 50.0, 105.0, 200.0, 400.0}) {
    SCOPED_TRACE(x);
    const double y = x / 2.0;
    const double one = std::erfc(std::sqrt(y));
    EXPECT_NEAR(chisquarep(x, 1), one, 1e-13 * one + 1e-300);
    for (int k : {1, 2, 5, 52, 60}) {
      double sum = 0.0, term = 1.0;
      for (int i = 0; i < k; ++i) {
        sum += term;
        term *= y / (i + 1);
      }
      const double q = std::exp(-y) * sum;
      EXPECT_NEAR(chisquarep(x, 2 * k), q, 1e-12 * q + 1e-300) << "dof " << 2 * k;
    }
  }
  EXPECT_EQ(chisquarep(0.0, 10), 1.0);
  EXPECT_EQ(chisquarep(INF, 10), 0.0);
  EXPECT_EQ(chisquarep(5.0, 0), 1.0);
}

TEST(PrintedSe, RoundingOfThePrintAddsItsVariance) {
  EXPECT_EQ(printedse(0.0, 25000), std::sqrt(1e-4 / 12.0));
  EXPECT_NEAR(printedse(491.27, 25000), 491.27 / std::sqrt(25000.0), 2e-6);
}

}  // namespace
}  // namespace ewma::check
