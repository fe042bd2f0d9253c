// The whole check in-process: files made with the program's own line
// layout in a scratch directory, the table, the verdict and the messages
// into strings.
#include "check/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "arl/gamma.h"
#include "arl/runlength.h"
#include "check/table.h"
#include "grid/grid.h"
#include "io/lines.h"
#include "testsupport/testfiles.h"

namespace ewma::check {
namespace {

// As L, NaN and +infinity make a chart that cannot signal, and so does either of them as lambda;
// -INF is refused with lambda 0.1 but accepted with lambda 0, whose statistic stays 0 under any
// limit.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// What one call of checkmain left behind. lines[0] is the header, so the cell at place i of the
// grid is lines[1 + i]; in the plain table of a checked file the verdict comes after the last
// cell.
struct Ran {
  int status;
  std::string out, err;
  std::vector<std::string> lines;  // of out
};

Ran check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The order of the members matters: the values in a braced list are evaluated from left to
  // right, so checkmain has filled both streams before they are copied into the strings.
  Ran r{checkmain(args, out, err), out.str(), err.str(), {}};
  std::istringstream text(r.out);
  // std::getline yields no extra empty line after the final newline, so the tests can compare
  // lines.size() with an exact count such as 1 + NCELL + 1.
  for (std::string line; std::getline(text, line);) r.lines.push_back(line);
  return r;
}

std::vector<std::string> csvfields(const std::string& row) {
  std::vector<std::string> f;
  std::istringstream in(row);
  for (std::string x; std::getline(in, x, ',');) f.push_back(x);
  // std::getline gives no field after a trailing comma: "a,b," would come out as two fields. The
  // missing third one is added here, so an empty last column still counts. The test for an empty
  // row has to come first, for back() may not be called on an empty string.
  if (!row.empty() && row.back() == ',') f.emplace_back();
  return f;
}

// One cell of a file as the check reads it.
struct Cell {
  double ndetect;
  std::int32_t nfalse;
  double arl;
};

// The tests index the result by a cell's place in the grid, so the order in which runlengths
// returns its cells must be that of celltau and celldelta.
std::vector<Figures> computed(double lambda, double L) {
  std::vector<Figures> f;
  for (const CellFigures& c : runlengths(Model{.lambda = lambda, .L = L}, DELTAS, TAUS))
    f.push_back(c.fig);
  return f;
}

// A run whose every figure is as near the computed value as the print allows.
std::vector<Cell> exactrun(const std::vector<Figures>& f) {
  std::vector<Cell> cells;
  for (const Figures& x : f) {
    // Only the false alarms and the sequences without a signal are rounded; the detections are
    // what is left, so the three counts sum to NTRIAL whatever the rounding does. At tau 25, delta
    // 0.000 the 1503.1 expected false alarms become 1503, and 23497 detections remain.
    const std::int32_t nfalse = static_cast<std::int32_t>(std::lround(NTRIAL * x.pfalse));
    const std::int32_t nnone = static_cast<std::int32_t>(std::lround(NTRIAL * x.pnosignal));
    const double ndetect = NTRIAL - nfalse - nnone;
    // Without detections there is no delay to average, and such a cell reports 0.0. Otherwise the
    // mean goes in unrounded, and the file's 2 decimals are the one deviation left in it.
    cells.push_back({ndetect, nfalse, ndetect > 0 ? x.mean : 0.0});
  }
  return cells;
}

// Tests that need a result file turn computed figures into cells, spoil some of them, and pass the
// path from write to check. Each write goes to the same result.txt, so after a second call an
// earlier path names the new content.
class CheckFile : public ::testing::Test {
 protected:
  // The file of `cells` from place `first` on, with the blank first line
  // when it starts at the first cell.
  std::string write(const std::vector<Cell>& cells, double lambda = 0.1, double L = 2.814,
                    int first = 0) {
    std::string text = first == 0 ? " \r\n" : "";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // A place counts the taus fastest: three cells, tau 0, 25 and 50, for each delta, which
      // rises by 0.125. Place 40 is 3 * 13 + 1, hence tau 25 and delta 13 * 0.125 = 1.625.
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
    // gtest makes a new fixture object for each test, but a static local is computed once, at the
    // first call, and then shared by the tests of the process. It is const, so a test spoils the
    // cells that exactrun makes from it and not the figures.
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
            " tau  delta   count  false  expected      ARL  computed        SE  z false  z delay"
            "  p count");
  // At tau 0 no false alarm can occur, so its z has nothing to compare and shows as "-". The
  // standard error is the computed deviation of the delay over the root of the count: 491.27 /
  // sqrt(25000) = 3.1071.
  EXPECT_EQ(r.lines[1],
            "   0  0.000  25000.      0       0.0   486.43    486.43    3.1071        -     0.00"
            "        1");
  // The first 55 characters end with the computed ARL; the standard error and the z values after
  // it are left out of the comparison.
  EXPECT_EQ(r.lines[2].substr(0, 55), "  25  0.000  23497.   1503    1503.1   491.82    491.82");
  EXPECT_TRUE(r.lines[2].ends_with("        1")) << r.lines[2];
  // At most half a unit of the print's last digit, over its standard error.
  EXPECT_EQ(r.lines.back().substr(0, 23), "63 cells; largest |z| 0");
  // The 105 degrees of freedom are one for the delay of each of the 63 cells and one for the false
  // alarms of the 42 cells with tau 25 or 50. The 21 cells of tau 0 have a false alarm variance of
  // 0, below ZVAR, and add none.
  EXPECT_NE(r.lines.back().find("on 105 degrees of freedom, p = 1;"), std::string::npos)
      << r.lines.back();
  EXPECT_TRUE(r.lines.back().ends_with("; consistent with the computed run lengths"));
}

// A fault in one cell is named in its line and in the verdict.
TEST_F(CheckFile, OneFigureMovedBySixStandardErrorsIsNamed) {
  // Six standard errors are clearly beyond ZMAX = 4.5 for a delay and beyond PCOUNT for a count.
  // The places include the first and the last cell of the grid, and both signs. No false alarms
  // are moved at tau 0: their standard deviation is 0 there, so the step would be 0 as well.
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
      // printedse with the cell's own count is the error the table shows, so the z comes out near
      // 6. At place 0 the mean moves by 6 * 3.1071 = 18.64 steps.
      c.arl += row.by * printedse(f.sd, c.ndetect);
    } else {
      // The standard deviation of a binomial count, times six, rounded to whole sequences. With
      // 1503.1 false alarms expected, sqrt(1503.1 * 0.9399) is about 37.6, which gives a step of
      // 226.
      const double moved = std::round(row.by * std::sqrt(NTRIAL * f.pfalse * (1.0 - f.pfalse)));
      c.nfalse += static_cast<std::int32_t>(moved);
      // What the false alarms gain the detections lose, so the total stays NTRIAL. Otherwise the
      // difference would count as sequences without a signal, and the verdict would name that
      // count instead.
      c.ndetect -= moved;
    }
    const Ran r = check({write(cells)});
    EXPECT_EQ(r.status, INCONSISTENT);
    ASSERT_EQ(r.lines.size(), 1u + NCELL + 1u);
    // The mark has to stand on the spoiled cell and on no other, so this also guards against a
    // fault that spreads to its neighbours.
    for (int i = 0; i < NCELL; ++i)
      EXPECT_EQ(r.lines[1 + static_cast<std::size_t>(i)].ends_with("  <-"), i == row.place) << i;
    EXPECT_NE(r.lines.back().find(std::string("NOT consistent with the computed run lengths: ") +
                                  row.cell + (row.delay ? " (mean delay)" : " (false alarms)")),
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
  // A z of 3.5 stays below ZMAX in each cell, but 63 of them add 63 * 12.25 = 771.75 to a
  // chi-square of 105 degrees of freedom, which puts p far below PMIN. The counts are left at
  // their expected values, so the delays alone bring the run down.
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i].arl += 3.5 * printedse(usual()[i].sd, cells[i].ndetect);
  const Ran r = check({write(cells)});
  EXPECT_EQ(r.status, INCONSISTENT);
  EXPECT_TRUE(r.lines.back().ends_with("NOT consistent with the computed run lengths: p <= 1e-4"))
      << r.lines.back();
}

TEST_F(CheckFile, RunCutShortSaysHowMany) {
  // Which ends of the grid a file holds decides the wording. From the first cell but not to the
  // last, it is a run cut short; from a later cell to the last, a file made anew during the run;
  // with neither end, both. The verdict rests on the cells that are there, so all three files are
  // consistent.
  const std::vector<Cell> all = exactrun(usual());
  const std::vector<Cell> head(all.begin(), all.begin() + 10), tail(all.begin() + 40, all.end());
  const Ran first = check({write(head)});
  EXPECT_EQ(first.status, CONSISTENT);
  EXPECT_EQ(first.lines.size(), 1u + 10u + 1u);
  EXPECT_TRUE(first.lines.back().starts_with("10 of 63 cells (a run cut short); ")) << first.out;
  const Ran last = check({write(tail, 0.1, 2.814, 40)});
  EXPECT_EQ(last.status, CONSISTENT);
  EXPECT_TRUE(last.lines[1].starts_with("  25  1.625")) << last.lines[1];
  EXPECT_TRUE(last.lines.back().starts_with("23 of 63 cells (the file made anew during the run); "))
      << last.out;
  const std::vector<Cell> middle(all.begin() + 40, all.begin() + 50);
  const Ran cut = check({write(middle, 0.1, 2.814, 40)});
  EXPECT_EQ(cut.status, CONSISTENT);
  EXPECT_TRUE(
      cut.lines.back().starts_with("10 of 63 cells (the file made anew during a run cut short); "))
      << cut.out;
}

// Charts that cannot signal report 0, 0, 0.00 in every cell, and the check
// wants exactly that.
// lambda 0 and 2 are given as typed, for the file's 0.000 and 2.000 stand
// for charts that can signal too.
TEST_F(CheckFile, ChartsThatCannotSignal) {
  // Rows with an empty chart rely on what the file prints for lambda and L, which is enough for
  // NaN and infinity. The others put --chart before the path.
  const struct {
    double lambda, L;
    std::vector<std::string> chart;
  } rows[] = {{2.0, 2.814, {"--chart", "2", "2.814"}},
              {0.0, 2.814, {"--chart", "0", "2.814"}},
              {0.1, NaN, {}},
              {0.1, INF, {}},
              {0.0, -INF, {"--chart", "0", "-inf"}},
              {NaN, 3.0, {}},
              {INF, 3.0, {}}};
  for (const auto& [lambda, L, chart] : rows) {
    SCOPED_TRACE(testing::Message() << lambda << " " << L);
    std::vector<Cell> cells(NCELL, Cell{0, 0, 0.0});
    // Captured by a name of its own: clang 14 cannot capture a structured
    // binding.
    const auto checkwith = [&given = chart](const std::string& path) {
      std::vector<std::string> args = given;
      args.push_back(path);
      return check(args);
    };
    const Ran r = checkwith(write(cells, lambda, L));
    EXPECT_EQ(r.status, CONSISTENT) << r.err;
    ASSERT_EQ(r.lines.size(), 1u + NCELL + 1u);
    // Nothing can be observed, so the computed mean, its error and both z values are "-". The
    // p-value is 1 because zero detections and zero false alarms are exactly what such a chart
    // must give.
    EXPECT_EQ(r.lines[1],
              "   0  0.000      0.      0       0.0     0.00         -         -        -        -"
              "        1");
    EXPECT_TRUE(r.lines.back().ends_with("every cell reports 0, 0, 0.00: consistent"))
        << r.lines.back();
    // A single detection in one cell is enough, since no tolerance applies where a signal is
    // impossible. Place 4 is tau 25, delta 0.125, and stands in lines[5], after the header.
    cells[4] = {1, 0, 7.0};
    const Ran bad = checkwith(write(cells, lambda, L));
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
       {std::pair{1.5, 2.814}, {-0.1, 2.814}, {0.1, -1.0}, {0.1, -0.5}, {0.1, -INF}}) {
    SCOPED_TRACE(testing::Message() << lambda << " " << L);
    // The three cells hold figures that fit no chart in particular: the chart is refused before
    // any table is written, so out stays empty and their values do not matter.
    const std::string path = write(std::vector<Cell>(3, Cell{25000, 0, 1.0}), lambda, L);
    const Ran r = check({path});
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("ewma-arl-check: " + path + ": lambda ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(
        ": the computed run lengths need 0 < lambda <= 1 and a positive, finite L\n"))
        << r.err;
    // The file's number fields are padded with blanks to a fixed width. Two blanks in a row would
    // mean that such a field had been put into the message untrimmed.
    EXPECT_EQ(r.err.find("  "), std::string::npos) << r.err;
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
      {"the blank line alone", " \r\n", path,
       "ewma-arl-check: " + path +
           ": no cell lines: the blank first line alone, of a run of ewma-arl stopped before its "
           "first cell\n"},
      {"asterisks for L", stars.c_str(), path,
       "ewma-arl-check: " + path +
           ", line 2: the L field \"******\" is a value too wide for its 6 columns; the chart "
           "cannot be read from this file (give it with --chart LAMBDA L)\n"},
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

// A name is taken as the UTF-8 it is, on Windows too, where the system's
// code page may hold none of its characters.
TEST_F(CheckFile, NameOutsideTheCodePageIsReadAsItIs) {
  const std::string text = readfile(write(exactrun(usual())));
  const std::u8string name = u8"\u65E5\u672C.txt";
  const std::filesystem::path path = std::filesystem::path(dir_.path()) / name;
  std::ofstream(path, std::ios::binary) << text;
  const std::string utf8 = dir_.path() + "/" + std::string(name.begin(), name.end());
  const Ran r = check({utf8});
  EXPECT_EQ(r.status, CONSISTENT) << r.err;
  EXPECT_EQ(r.lines.size(), 1u + NCELL + 1u);
}

// The same table as CSV with a header row and no verdict, the same status.
TEST_F(CheckFile, CsvHasTheTableAndTheStatus) {
  std::vector<Cell> cells = exactrun(usual());
  for (bool bad : {false, true}) {
    SCOPED_TRACE(bad);
    if (bad) {
      cells[7].arl += 10.0;
      cells[8].nfalse += 40;  // z false about 0.8
      cells[8].ndetect -= 40;
    }
    const Ran r = check({"--csv", write(cells)});
    EXPECT_EQ(r.status, bad ? INCONSISTENT : CONSISTENT);
    ASSERT_EQ(r.lines.size(), 1u + NCELL);
    EXPECT_EQ(r.lines[0],
              "tau,delta,count,false_alarms,expected_false_alarms,arl,arl_computed,se,"
              "z_false_alarms,z_arl,p_counts");
    for (int i = 0; i < NCELL; ++i) {
      const std::vector<std::string> f = csvfields(r.lines[1 + static_cast<std::size_t>(i)]);
      ASSERT_EQ(f.size(), 11u) << r.lines[1 + static_cast<std::size_t>(i)];
      if (!bad || i != 8) {
        EXPECT_EQ(std::stod(f[10]), 1.0);
      }
      EXPECT_EQ(std::stoi(f[0]), celltau(i));
      EXPECT_EQ(std::stod(f[1]), celldelta(i));
      EXPECT_EQ(std::stod(f[2]), cells[static_cast<std::size_t>(i)].ndetect);
      EXPECT_EQ(f[8].empty(), celltau(i) == 0);
      EXPECT_NEAR(std::stod(f[6]), usual()[static_cast<std::size_t>(i)].mean,
                  1e-9 * usual()[static_cast<std::size_t>(i)].mean);
      // The standard error of the mean delay as printed: the delay's
      // standard deviation over the root of the cell's own count, and the
      // variance 0.01^2 / 12 of the print's rounding; z in its units.
      const Figures& x = usual()[static_cast<std::size_t>(i)];
      const double se = std::sqrt(x.sd * x.sd / std::stod(f[2]) + 0.01 * 0.01 / 12.0);
      EXPECT_NEAR(std::stod(f[7]), se, 1e-9 * se);
      EXPECT_NEAR(std::stod(f[9]), (std::stod(f[5]) - x.mean) / se, 6e-5);
      // The false alarms' z in their binomial standard errors.
      if (celltau(i) > 0) {
        const double sd = std::sqrt(NTRIAL * x.pfalse * (1.0 - x.pfalse));
        EXPECT_NEAR(std::stod(f[8]), (std::stod(f[3]) - NTRIAL * x.pfalse) / sd, 6e-5);
      }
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
  // With no file there is no observed count, so the standard error uses the detections to be
  // expected: 25000 - 1503.1 = 23496.9, and 491.34 / sqrt(23496.9) = 3.2054. The median lies well
  // below the mean because the run length has a long upper tail.
  EXPECT_EQ(r.lines[2],
            "  25  0.000    1503.1    491.82    3.2054    491.34      52     341    1132");

  // Every figure against the computation with twice the nodes.
  const Ran csv = check({"--csv", "--computed", "0.1", "2.814"});
  EXPECT_EQ(csv.status, CONSISTENT);
  ASSERT_EQ(csv.lines.size(), 1u + NCELL);
  EXPECT_EQ(csv.lines[0], "tau,delta,expected_false_alarms,arl_computed,se,sd,q10,q50,q90");
  // The computation works on a finite number of nodes. If doubling them moves a figure by less
  // than 1e-8 of its value, the error from the nodes is of that order or smaller.
  const Model fine{.lambda = 0.1, .L = 2.814, .nodes = 2 * nodesfor(Model{})};
  const std::vector<CellFigures> truth = runlengths(fine, DELTAS, TAUS);
  for (int i = 0; i < NCELL; ++i) {
    const std::vector<std::string> f = csvfields(csv.lines[1 + static_cast<std::size_t>(i)]);
    ASSERT_EQ(f.size(), 9u);
    const Figures& t = truth[static_cast<std::size_t>(i)].fig;
    // The tolerance is relative to the expected value. At tau 0 no false alarm is possible, so it
    // shrinks to 0 and the printed figure must be exactly 0.
    EXPECT_NEAR(std::stod(f[2]), NTRIAL * t.pfalse, 1e-8 * NTRIAL * t.pfalse) << i;
    EXPECT_NEAR(std::stod(f[3]), t.mean, 1e-8 * t.mean) << i;
    EXPECT_NEAR(std::stod(f[5]), t.sd, 1e-8 * t.sd) << i;
    // The quantiles are whole steps, so they are compared as text with no tolerance.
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
      {{}, UNUSABLE, "usage: ewma-arl-check [--csv] [--no-limit] [--chart LAMBDA L] RESULTFILE\n"},
      {{"a", "b"}, UNUSABLE, "usage: "},
      {{"--computed", "0.1"}, UNUSABLE, "usage: "},
      {{"--cvs", "r.txt"}, UNUSABLE, "ewma-arl-check: unknown option \"--cvs\"\nusage: "},
      {{"--", "--csv"}, UNUSABLE, "ewma-arl-check: --csv: no such file\n"},
      {{"--computed", "0.1", "x"}, UNUSABLE, "ewma-arl-check: --computed: \"x\" is not a number"},
      {{"--computed", "0.1", "2.8x"}, UNUSABLE, "ewma-arl-check: --computed: \"2.8x\""},
      {{"--computed", "1.5", "3"},
       UNUSABLE,
       "ewma-arl-check: lambda 1.5, L 3: the computed run lengths need"},
      {{"--computed", "0.1", "-1"}, UNUSABLE, "ewma-arl-check: lambda 0.1, L -1: "},
      // The value as typed, so that the reason shows.
      {{"--computed", "1.0000001", "3"}, UNUSABLE, "ewma-arl-check: lambda 1.0000001, L 3: "},
      // At and below 2^-54, 1 - lambda is 1 and every limit 0; just above,
      // a chart of limits that grow from 0, whose computation takes long.
      {{"--computed", "5e-324", "2.814"},
       UNUSABLE,
       "ewma-arl-check: lambda 5e-324, L 2.814: lambda is too small for the computed run "
       "lengths, which need lambda above 5.55e-17 (2^-54): below it 1 - lambda rounds to 1 and "
       "every limit of the chart is 0\n"},
      {{"--no-limit", "--computed", "5.551115123125783e-17", "2.814"},
       UNUSABLE,
       "ewma-arl-check: lambda 5.551115123125783e-17, L 2.814: lambda is too small"},
      {{"--computed", "5.551115123125784e-17", "2.814"},
       UNUSABLE,
       "ewma-arl-check: computing the run lengths of lambda 5.551115123125784e-17, L 2.814 would "
       "take about "},
      {{"--computed", "0.1", "-inf"},
       UNUSABLE,
       "ewma-arl-check: lambda 0.1, L -inf: the computed run lengths need"},
      // NaN and infinity are no smoothing constants.
      {{"--computed", "nan", "2.814"},
       UNUSABLE,
       "ewma-arl-check: --computed: lambda nan is not a smoothing constant: give a finite "
       "lambda"},
      {{"--computed", "inf", "2.814"}, UNUSABLE, "ewma-arl-check: --computed: lambda inf is not"},
      {{"--computed", "-inf", "2.814"}, UNUSABLE, "ewma-arl-check: --computed: lambda -inf is"},
      {{"--chart", "nan", "3", "r.txt"}, UNUSABLE, "ewma-arl-check: --chart: lambda nan is not"},
      {{"--chart", "0.1", "r.txt"}, UNUSABLE, "ewma-arl-check: --chart: \"r.txt\" is not a"},
      {{"--chart", "0.1"}, UNUSABLE, "usage: "},
      {{"--chart", "0.1", "x", "r.txt"}, UNUSABLE, "ewma-arl-check: --chart: \"x\" is not a"},
      {{"--chart", "0.1", "3", "--computed", "0.1", "3"}, UNUSABLE, "usage: "},
      {{"--computed", "0.1", "inf"}, CONSISTENT, ""},
      {{"--computed", "2", "3"}, CONSISTENT, ""},
      {{"--computed", "0.1", "nan"}, CONSISTENT, ""},
      {{"--computed", "+1", "3"}, CONSISTENT, ""},
      {{"--no-limit", "--computed", "0.1", "2.814"}, CONSISTENT, ""},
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
      EXPECT_TRUE(
          r.out.starts_with("usage: ewma-arl-check [--csv] [--no-limit] [--chart LAMBDA L] "
                            "RESULTFILE\n"))
          << r.out;
    } else if (row.args[0] == "--version") {
      EXPECT_EQ(r.out, "ewma-arl-check 1.0.0\n");
    } else {
      EXPECT_EQ(r.lines.size(), 1u + NCELL);
    }
  }
  // A chart that cannot signal has nothing to compute: all zero.
  const Ran none = check({"--computed", "2", "3"});
  EXPECT_EQ(none.lines[63],
            "  50  2.500       0.0         -         -         -       -       -       -");
  // lambda = 1: the geometric run length, 1 / P(|N(2.5, 1)| > 3) at delta 2.5.
  const Ran shewhart = check({"--csv", "--computed", "+1", "3"});
  const double p = 0.5 * std::erfc(0.5 / std::sqrt(2.0)) + 0.5 * std::erfc(5.5 / std::sqrt(2.0));
  EXPECT_NEAR(std::stod(csvfields(shewhart.lines[61])[3]), 1.0 / p, 1e-9);
}

// Output that does not reach its reader, as on a full disk, is no success,
// whatever was written.
TEST(CheckComputed, LostOutputIsAFailure) {
  struct Refusing : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  };
  const struct {
    std::vector<std::string> args;
    const char* what;
  } rows[] = {{{"--help"}, "the usage"},
              {{"--version"}, "the version"},
              {{"--computed", "0.1", "2.814"}, "the table"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front());
    Refusing refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(checkmain(row.args, out, err), UNUSABLE);
    EXPECT_EQ(err.str(),
              std::string("ewma-arl-check: cannot write ") + row.what + " to standard output\n");
  }
}

// The smallest count of false alarms among NTRIAL sequences, above those
// expected, whose two-sided tail times `factor` falls below PCOUNT: the
// tail summed term by term from the binomial probabilities, on its own.
std::int32_t firstfaultycount(double pfalse, double factor) {
  const auto pmf = [pfalse](int k) {
    return std::exp(std::lgamma(NTRIAL + 1.0) - std::lgamma(k + 1.0) -
                    std::lgamma(NTRIAL - k + 1.0) + k * std::log(pfalse) +
                    (NTRIAL - k) * std::log1p(-pfalse));
  };
  for (int k = static_cast<int>(std::ceil(NTRIAL * pfalse));; ++k) {
    double tail = 0.0;
    for (int j = k; j <= NTRIAL && (j < k + 10 || pmf(j) > 1e-30); ++j) tail += pmf(j);
    if (factor * std::min(1.0, 2.0 * tail) < PCOUNT) return k;
  }
}

// False alarms at a count in the cell at `place`, moved from the computed
// run's.
void falsealarmsat(std::vector<Cell>& c, std::size_t place, std::int32_t nfalse) {
  c[place].ndetect -= nfalse - c[place].nfalse;
  c[place].nfalse = nfalse;
}

// Counts that the chart makes impossible, or improbable beyond the count
// test's level, are named with their cell; counts at their expected values
// pass, also for a chart whose sequences often run out of steps.
TEST_F(CheckFile, CountsAreTestedAgainstTheirProbabilities) {
  // lambda 1, L 4: about 0.2 % of the in-control sequences end without a
  // signal, and about 0.16 % of those of tau 25 raise a false alarm.
  static const std::vector<Figures> shewhart = computed(1.0, 4.0);
  const auto nonesd = [](const Figures& f) {
    return std::sqrt(NTRIAL * f.pnosignal * (1.0 - f.pnosignal));
  };
  const struct {
    const char* what;
    double L, lambda;
    void (*spoil)(std::vector<Cell>&, const std::vector<Figures>&);
    int status;
    const char* named;
  } rows[] = {
      {"every tau 0 cell without a detection", 2.814, 0.1,
       [](std::vector<Cell>& c, const std::vector<Figures>&) {
         for (int i = 0; i < NCELL; i += 3) c[static_cast<std::size_t>(i)] = {0, 0, 0.0};
       },
       INCONSISTENT, "tau 0, delta 0.000 (sequences without a signal); tau 0, delta 0.125 ("},
      {"24000 detections and no false alarm", 2.814, 0.1,
       [](std::vector<Cell>& c, const std::vector<Figures>&) { c[0].ndetect = 24000; },
       INCONSISTENT, "run lengths: tau 0, delta 0.000 (sequences without a signal)"},
      {"a false alarm where none can be", 2.814, 0.1,
       [](std::vector<Cell>& c, const std::vector<Figures>&) {
         c[3].ndetect -= 1;
         c[3].nfalse = 1;
       },
       INCONSISTENT, "run lengths: tau 0, delta 0.125 (false alarms)"},
      {"a run out of steps where a signal is sure", 2.814, 0.1,
       [](std::vector<Cell>& c, const std::vector<Figures>&) { c[62].ndetect -= 1; }, INCONSISTENT,
       "run lengths: tau 50, delta 2.500 (sequences without a signal)"},
      {"often no signal, every count as expected", 4.0, 1.0,
       [](std::vector<Cell>&, const std::vector<Figures>&) {}, CONSISTENT, nullptr},
      {"often no signal, 3 standard errors more of it", 4.0, 1.0,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         c[0].ndetect -= std::round(3.0 * std::sqrt(NTRIAL * f[0].pnosignal));
       },
       CONSISTENT, nullptr},
      {"often no signal, 6 standard errors more of it", 4.0, 1.0,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         c[0].ndetect -= std::round(6.0 * std::sqrt(NTRIAL * f[0].pnosignal));
       },
       INCONSISTENT, "run lengths: tau 0, delta 0.000 (sequences without a signal)"},
      // The level: the smallest tail, times 3 where all three counts vary
      // (lambda 1, L 4) and times 1 where two do (the usual chart), against
      // PCOUNT, pinned by the last count it allows and the first it does not
      // (at tau 25 and 50 of lambda 1, L 4: a factor from 2.5 to 3.5).
      {"false alarms at the last count the level allows, two counts varying", 2.814, 0.1,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         falsealarmsat(c, 1, firstfaultycount(f[1].pfalse, 1.0) - 1);
       },
       CONSISTENT, nullptr},
      {"false alarms at the first count the level refuses, two counts varying", 2.814, 0.1,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         falsealarmsat(c, 1, firstfaultycount(f[1].pfalse, 1.0));
       },
       INCONSISTENT, "run lengths: tau 25, delta 0.000 (false alarms)"},
      {"false alarms at the last count the level allows, three counts varying", 4.0, 1.0,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         falsealarmsat(c, 1, firstfaultycount(f[1].pfalse, 3.0) - 1);
         falsealarmsat(c, 2, firstfaultycount(f[2].pfalse, 3.0) - 1);
       },
       CONSISTENT, nullptr},
      {"false alarms at the first count the level refuses at tau 25, three counts varying", 4.0,
       1.0,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         falsealarmsat(c, 1, firstfaultycount(f[1].pfalse, 3.0));
       },
       INCONSISTENT, "run lengths: tau 25, delta 0.000 (false alarms)"},
      {"false alarms at the first count the level refuses at tau 50, three counts varying", 4.0,
       1.0,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         falsealarmsat(c, 2, firstfaultycount(f[2].pfalse, 3.0));
       },
       INCONSISTENT, "run lengths: tau 50, delta 0.000 (false alarms)"},
      {"often no signal, none of it", 4.0, 1.0,
       [](std::vector<Cell>& c, const std::vector<Figures>& f) {
         c[1].ndetect += std::round(NTRIAL * f[1].pnosignal);
       },
       INCONSISTENT, "run lengths: tau 25, delta 0.000 (sequences without a signal)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<Figures>& f = row.L == 4.0 ? shewhart : usual();
    std::vector<Cell> cells = exactrun(f);
    row.spoil(cells, f);
    const Ran r = check({write(cells, row.lambda, row.L)});
    EXPECT_EQ(r.status, row.status) << r.err << r.out;
    ASSERT_EQ(r.lines.size(), 1u + NCELL + 1u) << r.err;
    if (row.named != nullptr) {
      EXPECT_NE(r.lines.back().find(row.named), std::string::npos) << r.lines.back();
    } else {
      EXPECT_TRUE(r.lines.back().ends_with("; consistent with the computed run lengths"))
          << r.lines.back();
    }
  }
  EXPECT_GT(nonesd(shewhart[0]), 5.0);
}

// The z of a cell's false alarms enters the chi-square where their binomial
// variance is at least 10. For lambda 1 the chart signals at a step with
// probability p = erfc(L / sqrt 2), and raises a false alarm by tau with
// 1 - (1 - p)^tau: L 4.314 gives a variance of 10.01 at tau 25, L 4.315 one
// of 9.97 (and 20.0 at tau 50 for both).
TEST_F(CheckFile, FalseAlarmsEnterTheChiSquareFromAVarianceOf10) {
  for (const double L : {4.314, 4.315}) {
    SCOPED_TRACE(L);
    int dof = 0;
    for (int place = 0; place < NCELL; ++place) {
      const double p = std::erfc(L / std::sqrt(2.0));
      const double pfalse = 1.0 - std::pow(1.0 - p, celltau(place));
      dof += 1 + (NTRIAL * pfalse * (1.0 - pfalse) >= 10.0 ? 1 : 0);
    }
    EXPECT_EQ(dof, L == 4.314 ? 105 : 84);
    const Ran r = check({write(exactrun(computed(1.0, L)), 1.0, L)});
    EXPECT_EQ(r.status, CONSISTENT) << r.err;
    EXPECT_NE(r.lines.back().find(" on " + std::to_string(dof) + " degrees of freedom"),
              std::string::npos)
        << r.lines.back();
  }
}

// The binomial p-value against the plain sums of exact probabilities, and
// at the ends of the range of p.
TEST(Counts, BinomialPAgainstDirectSums) {
  for (const auto& [n, p] : {std::pair{20, 0.3}, {60, 0.02}, {7, 0.9}}) {
    std::vector<double> pmf(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
      double c = 1.0;
      // Builds the binomial coefficient by multiplying before dividing, so each intermediate value
      // is itself a coefficient: for n = 7, k = 2 it runs 6, then 6 * 7 / 2 = 21.
      for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
      pmf[static_cast<std::size_t>(k)] = c * std::pow(p, k) * std::pow(1.0 - p, n - k);
    }
    for (int k = 0; k <= n; ++k) {
      SCOPED_TRACE(testing::Message() << n << " " << p << " " << k);
      double low = 0.0, high = 0.0;
      // Splits the sum at k, with k itself in low. The next line adds it to high as well, because
      // the observed count belongs to the tail on either side.
      for (int j = 0; j <= n; ++j) (j <= k ? low : high) += pmf[static_cast<std::size_t>(j)];
      high += pmf[static_cast<std::size_t>(k)];
      // Doubling a tail near the centre exceeds 1, hence the cap: for n = 20, p = 0.3 and k = 6
      // the lower tail is 0.608, and the p-value is 1 and not 1.216.
      const double want = std::min(1.0, 2.0 * (k <= n * p ? low : high));
      EXPECT_NEAR(binomialp(n, p, k), want, 1e-12 + 1e-9 * want);
    }
  }
  EXPECT_EQ(binomialp(NTRIAL, 0.0, 0), 1.0);
  EXPECT_EQ(binomialp(NTRIAL, 0.0, 1), 0.0);
  EXPECT_EQ(binomialp(NTRIAL, 1.0, NTRIAL), 1.0);
  EXPECT_EQ(binomialp(NTRIAL, 1.0, NTRIAL - 1), 0.0);
  EXPECT_EQ(binomialp(NTRIAL, 1e-80, 0), 1.0);
  // In a double 1 - 1e-80 is exactly 1, so a tail found as 1 minus the chance of zero would come
  // out as 0. Summing from k outward keeps the value 2 * 25000 * 1e-80 = 5e-76.
  EXPECT_NEAR(binomialp(NTRIAL, 1e-80, 1), 2.0 * NTRIAL * 1e-80, 1e-84);
  EXPECT_EQ(binomialp(NTRIAL, 0.5, -1), 0.0);
  EXPECT_EQ(binomialp(NTRIAL, 0.5, NTRIAL + 1), 0.0);
}

// The chance that the count test calls a right run's cell not consistent,
// summed exactly over the counts near their expectations (the rest has a
// chance far below the level): at most PCOUNT, and not far below it, for a
// cell where false alarms and detections alone vary and one where all
// three counts do.
TEST(Counts, FalseVerdictsOfTheCountTestStayBelowItsLevel) {
  // Works in logarithms because the factorial of 25000 is far beyond the range of a double. p must
  // lie strictly between 0 and 1, since at the ends a zero count would multiply an infinite
  // logarithm.
  const auto logpmf = [](int n, double p, int k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
           k * std::log(p) + (n - k) * std::log1p(-p);
  };
  {
    // With a probability of 1e-80 for no signal, that count does not vary. False alarms and
    // detections then mirror each other and are tested as one count, without the factor 3.
    const double pf = 0.0601;  // tau 25 of the usual chart
    double rejected = 0.0;
    for (int k = 0; k <= NTRIAL; ++k)
      if (countp(NTRIAL - k, k, pf, 1e-80) < PCOUNT) rejected += std::exp(logpmf(NTRIAL, pf, k));
    EXPECT_LE(rejected, PCOUNT);
    // A count moves in whole steps, so its tail cannot meet the level exactly. The lower bound
    // makes sure the test has not become so strict that it hardly ever rejects.
    EXPECT_GT(rejected, PCOUNT / 4);
  }
  {
    const double pf = 0.0016, pn = 0.0018;  // lambda 1, L 4
    double rejected = 0.0;
    // About 40 false alarms and 45 sequences without a signal are expected, with deviations
    // between 6 and 7. The bound 160 lies 17 or more deviations above both, so what the loops
    // leave out is negligible.
    for (int nf = 0; nf <= 160; ++nf) {
      for (int nn = 0; nn <= 160; ++nn) {
        if (countp(NTRIAL - nf - nn, nf, pf, pn) >= PCOUNT) continue;
        // The multinomial probability of (nf, nn, the rest).
        rejected += std::exp(logpmf(NTRIAL, pf, nf) + logpmf(NTRIAL - nf, pn / (1.0 - pf), nn));
      }
    }
    EXPECT_LE(rejected, PCOUNT);
    EXPECT_GT(rejected, PCOUNT / 10);
  }
  // Ties the two constants together: a change of ZMAX without the matching PCOUNT fails here.
  EXPECT_NEAR(PCOUNT, std::erfc(ZMAX / std::sqrt(2.0)), 1e-9);
  // One variable serves all the calls. The first finds no fault and must leave it alone; each
  // later call expects another value than the call before, so a missing write would show.
  Count worst = Count::none;
  EXPECT_EQ(countp(NTRIAL, 0, 0.0, 1e-80, &worst), 1.0);
  EXPECT_EQ(worst, Count::none);
  // In this call and the next two the detections are as impossible as the count that is named:
  // both p-values are 0. On such a tie the other count is named and not the detections.
  EXPECT_EQ(countp(0, 0, 0.0, 1e-80, &worst), 0.0);
  EXPECT_EQ(worst, Count::nosignal);
  EXPECT_EQ(countp(NTRIAL - 1, 1, 0.0, 0.0, &worst), 0.0);
  EXPECT_EQ(worst, Count::falsealarms);
  EXPECT_EQ(countp(1, 0, 0.0, 1.0, &worst), 0.0);
  EXPECT_EQ(worst, Count::nosignal);
  // Half false alarms and 12499 sequences without a signal are as expected, but the two
  // probabilities leave 0 for a detection, so the single one is the fault.
  EXPECT_EQ(countp(1, NTRIAL / 2, 0.5, 0.5, &worst), 0.0);
  EXPECT_EQ(worst, Count::detections);
}

// The file shows lambda and L with 3 decimals; where that cannot tell the
// chart, the check gives no verdict but says how to give the chart as
// typed, and takes it then.
TEST_F(CheckFile, PrintedValuesThatDoNotTellTheChart) {
  const std::vector<Cell> none(NCELL, Cell{0, 0, 0.0});
  const std::vector<Cell> ran = exactrun(usual());
  const struct {
    const char* what;
    double lambda, L;
    const std::vector<Cell>* cells;
    std::vector<std::string> chart;
    int status;
    const char* message;  // a part of it
  } rows[] = {
      {"lambda 0.0004",
       0.0004,
       2.814,
       &ran,
       {},
       UNUSABLE,
       ": lambda 0.000 does not tell the chart: every lambda from -0.0005 to 0.0005 prints so, "
       "and lambda 0 cannot signal while the others near it can; give the lambda and L typed "
       "for the run with --chart LAMBDA L\n"},
      {"lambda 0.0004 as typed",
       0.0004,
       2.814,
       &ran,
       {"--chart", "0.0004", "2.814"},
       UNUSABLE,
       ": computing the run lengths of lambda 0.0004, L 2.814 would take about "},
      {"lambda 1e-300 as typed",
       1e-300,
       2.814,
       &none,
       {"--chart", "1e-300", "2.814"},
       UNUSABLE,
       ": lambda 1e-300, L 2.814: lambda is too small for the computed run lengths"},
      {"lambda 0 printed", 0.0, 2.814, &none, {}, UNUSABLE, "lambda 0.000 does not tell the"},
      {"lambda 0.004",
       0.004,
       2.814,
       &ran,
       {},
       UNUSABLE,
       ": lambda 0.004 does not tell the chart: every lambda from 0.0035 to 0.0045 prints so, "
       "and their run lengths can differ by more than a run's standard errors"},
      {"lambda 2.000", 2.0, 2.814, &none, {}, UNUSABLE, ": lambda 2.000 does not tell the chart"},
      {"L 0.000", 0.1, 0.0, &ran, {}, UNUSABLE, ": L 0.000 does not tell the chart"},
      {"L 0 as typed",
       0.1,
       0.0,
       &ran,
       {"--chart", "0.1", "0"},
       UNUSABLE,
       ": lambda 0.1, L 0: the computed run lengths need 0 < lambda <= 1 and a positive"},
      {"another chart given",
       0.1,
       2.814,
       &ran,
       {"--chart", "0.1", "3"},
       UNUSABLE,
       ", line 2: lambda, L \" 0.100 2.814\", where the chart given, lambda 0.1, L 3, prints "
       "\" 0.100 3.000\""},
      {"the usual chart given", 0.1, 2.814, &ran, {"--chart", "0.1", "2.814"}, CONSISTENT, ""},
      {"the usual chart with no limit", 0.1, 2.814, &ran, {"--no-limit"}, CONSISTENT, ""},
      {"L 100, whose field is asterisks, given",
       0.1,
       100.0,
       &none,
       {"--chart", "0.1", "100"},
       CONSISTENT,
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = row.chart;
    const std::string path = write(*row.cells, row.lambda, row.L);
    args.push_back(path);
    const Ran r = check(args);
    EXPECT_EQ(r.status, row.status);
    if (row.status == UNUSABLE) {
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.starts_with("ewma-arl-check: " + path)) << r.err;
      EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.lines.size(), 1u + NCELL + 1u);
    }
  }
  // Given, a chart that signals with a proven chance below 1e-15 is one
  // that cannot signal, and the verdict says why.
  std::vector<Cell> cells = none;
  const Ran wide = check({"--chart", "0.1", "100", write(cells, 0.1, 100.0)});
  EXPECT_TRUE(wide.lines.back().ends_with(
      "63 cells of a chart that signals within 100000 steps with a probability below 1e-15 "
      "(lambda 0.100, L ******); every cell reports 0, 0, 0.00: consistent"))
      << wide.lines.back();
  cells[10] = {1, 0, 3.0};
  EXPECT_EQ(check({"--chart", "0.1", "100", write(cells, 0.1, 100.0)}).status, INCONSISTENT);
  // And the usual chart given as typed gives what its file alone gives.
  EXPECT_EQ(check({"--chart", "0.1", "2.814", write(ran)}).out, check({write(ran)}).out);
}

// The cost of a chart is known before its computation starts: charts that
// cannot signal in 100000 steps by a proven bound need none, and those
// estimated above MAXSECONDS are refused with the time they would take.
TEST(CheckComputed, CostIsKnownBeforeTheComputation) {
  const struct {
    const char* lambda;
    const char* L;
    int status;
    const char* err;
  } rows[] = {
      {"0.1", "1e6", CONSISTENT, ""},
      {"0.1", "1e308", CONSISTENT, ""},
      {"0.1", "100", CONSISTENT, ""},
      {"0.1", "30", CONSISTENT, ""},
      {"0.001", "2.814", UNUSABLE,
       "ewma-arl-check: computing the run lengths of lambda 0.001, L 2.814 would take about "},
      {"1e-9", "2.814", UNUSABLE, "ewma-arl-check: computing the run lengths of lambda 1e-09, "},
      {"0.005", "2.814", UNUSABLE, "ewma-arl-check: computing the run lengths of lambda 0.005, "},
      {"0.01", "30", UNUSABLE, "ewma-arl-check: computing the run lengths of lambda 0.01, L 30 "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lambda << " " << row.L);
    const Ran r = check({"--computed", row.lambda, row.L});
    EXPECT_EQ(r.status, row.status);
    EXPECT_TRUE(r.err.starts_with(row.err)) << r.err;
    if (row.status == UNUSABLE) {
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.ends_with(
          " (more than the 10 s the check allows itself); give --no-limit to wait for it\n"))
          << r.err;
    } else {
      ASSERT_EQ(r.lines.size(), 1u + NCELL);
      EXPECT_EQ(r.lines[1],
                "   0  0.000       0.0         -         -         -       -       -       -");
    }
  }
  EXPECT_LT(computeseconds(0.1, 2.814), SHOWSECONDS);
  EXPECT_LT(computeseconds(0.05, 2.814), SHOWSECONDS);
  EXPECT_GT(computeseconds(0.01, 2.814), SHOWSECONDS);
  EXPECT_LT(computeseconds(0.01, 2.814), MAXSECONDS);
  EXPECT_GT(computeseconds(0.005, 2.814), MAXSECONDS);
  EXPECT_GT(computeseconds(0.001, 2.814), 60.0);
  EXPECT_GT(computeseconds(1e-9, 2.814), 3600.0);
}

TEST(CheckComputed, ProgressAndTimesInWords) {
  std::ostringstream err;
  const auto told = progressto(err, "the run lengths of lambda 0.005, L 2.814", 14.2);
  // Shares below 0.1 print nothing. 0.35 brings 20% and 30% at once, 0.351 passes no new ten, 0.99
  // catches up to 90%, and 1.0 ends the line.
  for (double share : {0.0, 0.04, 0.1, 0.35, 0.351, 0.99, 1.0}) told(share);
  EXPECT_EQ(err.str(),
            "ewma-arl-check: computing the run lengths of lambda 0.005, L 2.814, about 14 s: 10% "
            "20% 30% 40% 50% 60% 70% 80% 90% 100% done\n");
  // Times are rounded to whole units, at least 1 s, and the larger unit takes over at one and a
  // half of it: 89 stays in seconds, 90 is 1.5 min and becomes 2, and 5400 s is 1.5 h and becomes
  // 2 h.
  const struct {
    double seconds;
    const char* words;
  } rows[] = {{0.2, "1 s"},   {14.2, "14 s"}, {89, "89 s"},   {90, "2 min"},
              {480, "8 min"}, {5400, "2 h"},  {10000, "3 h"}, {200000, "2 days"}};
  for (const auto& row : rows) EXPECT_EQ(aboutseconds(row.seconds), row.words) << row.seconds;
}

// Whatever the values, the columns stay parted, and a value that rounds to
// zero has no sign.
TEST(Table, ColumnsStayPartedAndZeroHasNoSign) {
  const ReadCell c{2, 0, 0, 0.0, 3.0, 0, 99999.99};
  // The first row has tiny negative values that round to zero beside a standard error wider than
  // its column; the second has values too wide for theirs and carries the flag. Neither gives a
  // standard deviation or quantiles, so those keep their defaults and must still fill their
  // columns.
  std::vector<Row> rows = {
      {0, 0.0, &c, -1e-12, 49999.3615852583, 15852583.6522, -0.001, -1e-9, 1.0, Count::none, false,
       false, false},
      {0, 0.0, &c, 123456789.0, 1e15, 1e12, -1e6, 1e7, 1e-300, Count::none, false, false, true}};
  for (bool checked : {false, true}) {
    std::ostringstream out;
    writetable(out, rows, checked, false);
    std::istringstream text(out.str());
    std::string head, first, second;
    std::getline(text, head);
    std::getline(text, first);
    std::getline(text, second);
    const auto words = [](const std::string& line) {
      std::istringstream in(line);
      std::vector<std::string> w;
      for (std::string x; in >> x;) w.push_back(x);
      return w;
    };
    // Splitting at blanks counts the columns: two values that ran together would make one word too
    // few. The flag is a word of its own and appears only when a file is checked.
    const std::size_t ncol = checked ? 11 : 9;
    EXPECT_EQ(words(first).size(), ncol) << first;
    EXPECT_EQ(words(second).size(), ncol + (checked ? 1 : 0)) << second;  // and the flag
    EXPECT_EQ(first.find("-0.0"), std::string::npos) << first;
    EXPECT_NE(first.find("49999.36 15852583.6522"), std::string::npos) << first;
    // The expected false alarms, -1e-12 in this row, stand fifth beside a file's figures and third
    // in the computed table.
    EXPECT_EQ(words(first)[checked ? 4 : 2], "0.0");
  }
}

// The upper gamma tail of half the degrees of freedom (its own tests
// hold it to closed forms); two degrees are the exponential's tail.
TEST(ChiSquare, UpperTailOfHalfTheDegrees) {
  for (double x : {0.01, 1.0, 10.0, 105.0, 400.0}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(chisquarep(x, 2), std::exp(-x / 2.0), 1e-13 * std::exp(-x / 2.0));
    EXPECT_EQ(chisquarep(x, 7), gammaq(3.5, x / 2.0));
  }
  EXPECT_EQ(chisquarep(0.0, 10), 1.0);
  EXPECT_EQ(chisquarep(INF, 10), 0.0);
  EXPECT_EQ(chisquarep(5.0, 0), 1.0);
  EXPECT_EQ(chisquarep(NaN, 10), 0.0);
}

TEST(PrintedSe, RoundingOfThePrintAddsItsVariance) {
  // Even a delay that does not vary keeps an error of about 0.0029 from the rounding of the print,
  // so a z divided by it stays finite.
  EXPECT_EQ(printedse(0.0, 25000), std::sqrt(1e-4 / 12.0));
  // The rounding adds 8.3e-6 to a variance of 9.65, which raises the error by about 1.3e-6, inside
  // the tolerance.
  EXPECT_NEAR(printedse(491.27, 25000), 491.27 / std::sqrt(25000.0), 2e-6);
}

}  // namespace
}  // namespace ewma::check
