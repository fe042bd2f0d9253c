// The whole program in-process: the answers from a string, the console and
// the diagnostics into strings, the result file in a scratch directory and
// the clock fixed, so that every line of a run can be checked.
#include "sim/run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid.h"
#include "io/console.h"
#include "io/lines.h"
#include "io/resultfile.h"
#include "rng/randn.h"
#include "sim/runcell.h"
#include "testsupport/forcedrun.h"
#include "testsupport/reference.h"
#include "testsupport/testfiles.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace ewma {
namespace testdata {
// Result files written by the x86-64 build with the clock SEPT2011 below:
// lambda 0.1 and L 2.814, and lambda 1 and L 3.
extern const std::string_view SEPT2011_USUAL;
extern const std::string_view SEPT2011_SHEWHART;
}  // namespace testdata

namespace {

// 10:20:30.400 local time on 9 September 2011, two hours east of UTC: the
// uniform generator derives the seeds 20412 and 9540 from it.
constexpr ClockVals SEPT2011 = {2011, 9, 9, 120, 10, 20, 30, 400};
// Midnight of the same day, UTC offset unknown: seeds 24532 and 15823.
constexpr ClockVals MIDNIGHT = {2011, 9, 9, 0, 0, 0, 0, 0};

struct Ran {
  int status = -1;
  int clockreads = 0;
  std::string out, err;
  bool hasresult = false;
  std::string result;
};

// A run on `input`, its result file (if any) read back from `path`.
Ran runinput(const std::string& input, const std::string& path, const ClockVals& clock) {
  std::istringstream in(input);
  std::ostringstream out, err;
  Ran r;
  const Clock fixed = [&r, clock] {
    ++r.clockreads;
    return clock;
  };
  r.status = run(in, out, err, fixed);
  r.out = out.str();
  r.err = err.str();
  r.hasresult = std::filesystem::exists(path);
  if (r.hasresult) r.result = readfile(path);
  return r;
}

Ran runprogram(const std::string& lambda, const std::string& L, const ClockVals& clock) {
  TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  EXPECT_LE(path.size(), 100u) << "the result-file name would be cut";
  return runinput(lambda + "\n" + L + "\n" + path + "\n", path, clock);
}

// `text` cut into lines at every `end`; a last line without `end` is a failure.
std::vector<std::string> lines(const std::string& text, std::string_view end) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size()) {
    out.push_back(text.substr(from, at - from));
  }
  EXPECT_EQ(from, text.size()) << "unterminated last line: " << text.substr(from);
  return out;
}

struct Cell {
  std::int32_t tau;
  double delta;
  double ndetect;
  std::int32_t nfalse;
  double arl;
};

// A console cell line read back by column. The console does not show the
// layout's leading blank, so each field starts one column earlier.
Cell parsecell(const std::string& shown) {
  return {std::stoi(shown.substr(22, 5)), std::stod(shown.substr(27, 6)),
          std::stod(shown.substr(33, 8)), std::stoi(shown.substr(41, 6)),
          std::stod(shown.substr(47, 9))};
}

// What every complete run must show: the three prompts, the parameter line
// and 63 cell lines in grid order on the console and nothing else; the same
// cells in the result file after its blank line, every line ending CR LF;
// status 0 and no diagnostics. Leaves the cells as the console shows them.
void checkrun(const Ran& r, const std::string& parm, double lambda, double L,
              std::vector<Cell>& cells) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_LE(r.clockreads, 1);
  const std::vector<std::string> con = lines(r.out, "\n");
  ASSERT_EQ(con.size(), 4u + NCELL) << r.out;
  EXPECT_EQ(con[0], "Enter lambda  :  ");
  EXPECT_EQ(con[1], "Enter L :  ");
  EXPECT_EQ(con[2], "Enter output file name :  ");
  EXPECT_EQ(con[3], parm);

  ASSERT_TRUE(r.hasresult);
  const std::vector<std::string> file = lines(r.result, "\r\n");
  ASSERT_EQ(file.size(), 1u + NCELL) << r.result;
  EXPECT_EQ(file[0], " ");

  cells.clear();
  for (int i = 0; i < NCELL; ++i) {
    const std::string& line = con[4 + static_cast<std::size_t>(i)];
    SCOPED_TRACE("cell " + std::to_string(i + 1) + ": " + line);
    ASSERT_EQ(line.size(), CELLLEN - 1);  // shown without its first column
    ASSERT_EQ(line.substr(0, 22), "tau, delta, count, ARL");
    const Cell c = parsecell(line);
    EXPECT_EQ(c.tau, celltau(i));
    EXPECT_EQ(c.delta, celldelta(i));
    // Rebuilding the line from the values read proves the reading faithful;
    // the file line must then carry the same values.
    EXPECT_EQ(" " + line, cellline(c.tau, c.delta, c.ndetect, c.nfalse, c.arl));
    EXPECT_EQ(file[1 + static_cast<std::size_t>(i)],
              fileline(lambda, L, c.tau, c.delta, c.ndetect, c.nfalse, c.arl));
    EXPECT_GE(c.ndetect, 0.0);
    EXPECT_GE(c.nfalse, 0);
    EXPECT_LE(c.ndetect + c.nfalse, NTRIAL);
    if (c.tau == 0) {
      EXPECT_EQ(c.nfalse, 0) << "a false alarm before any step";
    }
    cells.push_back(c);
  }
}

TEST(Run, UsualChartReportsEveryCellOnConsoleAndInFile) {
  const Ran r = runprogram("0.1", "2.814", SEPT2011);
  std::vector<Cell> cells;
  ASSERT_NO_FATAL_FAILURE(checkrun(r, "EWMA with lambda, L =    0.100   2.814", 0.1, 2.814, cells));
  EXPECT_EQ(r.clockreads, 1);
  // In control this chart signals after about 490 steps on average, so every
  // trial signals long before NMAX and is counted.
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "tau " << c.tau << " delta " << c.delta);
    EXPECT_EQ(c.ndetect + c.nfalse, NTRIAL);
  }
  // The same bytes on every platform and in every form of the generators.
  EXPECT_EQ(r.result, testdata::SEPT2011_USUAL) << "not the x86-64 build's result file";
}

TEST(Run, ShewhartChartWritesTheSameFileOnEveryPlatform) {
  // lambda = 1: the statistic is the observation, limits of 3 standard
  // deviations at every step, an in-control average run length near 370.
  const Ran r = runprogram("1", "3", SEPT2011);
  std::vector<Cell> cells;
  ASSERT_NO_FATAL_FAILURE(checkrun(r, "EWMA with lambda, L =    1.000   3.000", 1.0, 3.0, cells));
  EXPECT_EQ(r.result, testdata::SEPT2011_SHEWHART) << "not the x86-64 build's result file";
}

// Cut short by the end of input where the blank name's question comes
// before the third cell's line: the file holds the blank line and the first
// two cells' whole lines, as the uncut run's file begins.
TEST(Run, EndOfInputLeavesTheBlankLineAndWholeLinesOnly) {
  TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  const std::string input = "0.1\n2.814\n\n" + path + "\n" + path + "\n" + path + "\n";
  const Ran r = runinput(input, path, SEPT2011);
  EXPECT_EQ(r.status, FATAL_STATUS);
  EXPECT_EQ(r.err,
            "ewma-arl: error: end of file met in a read at the prompt \"UNIT 20:\", after input "
            "line 6\newma-arl: execution ends\n");
  const std::string ask = "Please enter file name\n UNIT 20:";
  EXPECT_EQ(r.out.substr(r.out.size() - ask.size()), ask);
  ASSERT_TRUE(r.hasresult);
  EXPECT_EQ(r.result, testdata::SEPT2011_USUAL.substr(0, BLANKLINE.size() + 2 * CELLBYTES));
}

TEST(Run, ResultFileInAMissingDirectoryEndsTheRunBeforeAnyCell) {
  TempDir dir;
  const std::string path = dir.path() + "/missing/result.txt";
  const Ran r = runinput("0.1\n2.814\n" + path + "\n", path, SEPT2011);
  EXPECT_EQ(r.status, FATAL_STATUS);
  EXPECT_EQ(r.err, "ewma-arl: error: result file \"" + path + "\": open: " + std::strerror(ENOENT) +
                       "\newma-arl: execution ends\n");
  EXPECT_EQ(r.out, "Enter lambda  :  \nEnter L :  \nEnter output file name :  \n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
}

TEST(Run, SignalAtFirstStepGivesExactCounts) {
  const Ran r = runprogram("1", "-1", SEPT2011);
  std::vector<Cell> cells;
  ASSERT_NO_FATAL_FAILURE(checkrun(r, "EWMA with lambda, L =    1.000  -1.000", 1.0, -1.0, cells));
  const ForcedRun want = forcedrun();
  EXPECT_EQ(r.out, want.console);
  EXPECT_EQ(r.result, want.result);
}

TEST(Run, ChartsThatCannotSignalReportZeroInEveryCell) {
  // lambda = 2: the limit is NaN at every step. lambda = 0: the statistic
  // stays 0 against a limit of 0. Neither ever signals.
  struct Row {
    const char* lambda;
    double value;
    const char* parm;
  };
  const Row rows[] = {
      {"2", 2.0, "EWMA with lambda, L =    2.000   3.000"},
      {"0", 0.0, "EWMA with lambda, L =    0.000   3.000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parm);
    const Ran r = runprogram(row.lambda, "3", SEPT2011);
    std::vector<Cell> cells;
    ASSERT_NO_FATAL_FAILURE(checkrun(r, row.parm, row.value, 3.0, cells));
    for (const Cell& c : cells) {
      SCOPED_TRACE(testing::Message() << "tau " << c.tau << " delta " << c.delta);
      EXPECT_EQ(c.ndetect, 0.0);
      EXPECT_EQ(c.nfalse, 0);
      EXPECT_EQ(c.arl, 0.0);
    }
    EXPECT_EQ(lines(r.out, "\n")[35], "tau, delta, count, ARL   25 1.250      0.     0     0.00");
  }
}

// A chart whose figures depend on every deviate and whose grid runs in a
// moment, in the program and in the straightforward form alike.
constexpr double QUICK_LAMBDA = 0.5, QUICK_L = 2.0;

TEST(Run, SameClockRepeatsTheRunAnotherChangesIt) {
  const Ran first = runprogram("0.5", "2", SEPT2011);
  const Ran again = runprogram("0.5", "2", SEPT2011);
  const Ran other = runprogram("0.5", "2", MIDNIGHT);
  std::vector<Cell> cells;
  for (const Ran* r : {&first, &again, &other}) {
    ASSERT_NO_FATAL_FAILURE(
        checkrun(*r, "EWMA with lambda, L =    0.500   2.000", QUICK_LAMBDA, QUICK_L, cells));
    EXPECT_EQ(r->clockreads, 1);
  }
  // Nothing of one run survives into the next: the stream starts afresh.
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(again.result, first.result);

  // Another clock, another stream: the false alarms at change points 25 and
  // 50 number in the thousands, and every one of those cells differs.
  const std::vector<std::string> a = lines(first.out, "\n"), b = lines(other.out, "\n");
  for (int i = 0; i < NCELL; ++i) {
    const std::size_t at = 4 + static_cast<std::size_t>(i);
    if (celltau(i) != 0) {
      EXPECT_NE(a[at], b[at]) << "cell " << i + 1;
    }
  }
}

TEST(Run, FiguresAreTheGridOfTheClocksSeeds) {
  // The straightforward form of the whole grid, seeded as the generator
  // seeds itself from SEPT2011.
  const auto want = reference::rungrid(QUICK_LAMBDA, QUICK_L, 20412, 9540).cells;
  const Ran r = runprogram("0.5", "2", SEPT2011);
  const std::vector<std::string> con = lines(r.out, "\n");
  ASSERT_EQ(con.size(), 4u + NCELL);
  for (int i = 0; i < NCELL; ++i) {
    const reference::Tally& t = want[static_cast<std::size_t>(i)];
    const std::string line =
        cellline(celltau(i), celldelta(i), t.ndetect, t.nfalse, t.arl).substr(1);
    EXPECT_EQ(con[4 + static_cast<std::size_t>(i)], line) << "cell " << i + 1;
  }
}

// A run started under upward rounding with flush-to-zero sets the default
// environment before any cell: every cell has the bits of the grid made in
// the default environment, which the straightforward form run under the
// started one does not give.
TEST(Run, StartedUnderUpwardRoundingAndFlushToZeroGivesTheDefaultGrid) {
  const auto want = reference::rungrid(QUICK_LAMBDA, QUICK_L, 20412, 9540).cells;
  std::fenv_t saved;
  std::fegetenv(&saved);
  std::fesetround(FE_UPWARD);
#if defined(__SSE2__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero, and denormals read as zero
#endif
  const auto skewed = reference::rungrid(QUICK_LAMBDA, QUICK_L, 20412, 9540).cells;

  Randn gen([] { return SEPT2011; });
  std::int32_t s1 = 0, s2 = 0;
  std::vector<Tally> got;
  TempDir dir;
  std::istringstream in("0.5\n2\n" + dir.path() + "/result.txt\n");
  std::ostringstream out, err;
  const int status =
      run(in, out, err, [&](const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally) {
        runcell(chart, tau, ws, tally, gen, s1, s2);
        got.push_back(tally);
      });
  std::fesetenv(&saved);

  EXPECT_EQ(status, 0);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(NCELL));
  bool differs = false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].arl), std::bit_cast<std::uint64_t>(want[i].arl))
        << "cell " << i + 1;
    EXPECT_EQ(got[i].ndetect, want[i].ndetect) << "cell " << i + 1;
    EXPECT_EQ(got[i].nfalse, want[i].nfalse) << "cell " << i + 1;
    differs = differs || std::bit_cast<std::uint64_t>(skewed[i].arl) !=
                             std::bit_cast<std::uint64_t>(want[i].arl);
  }
  EXPECT_TRUE(differs) << "the started environment changes nothing: the test shows nothing";
}

}  // namespace
}  // namespace ewma
