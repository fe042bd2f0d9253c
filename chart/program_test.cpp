// The program driven in-process: its rows in the data's units, its summary,
// its exit status, and each problem in one line with status 2.
#include "chart/program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/testfiles.h"

namespace ewma::chart {
namespace {

// One finished call of chartmain with both streams kept apart, so that a test can compare a table
// or a message byte for byte.
struct Ran {
  int status;
  std::string out, err;
};

// `data` plays standard input and is what the chart reads for the operand "-". The streams are new
// for each call, so nothing carries over between two runs in one test.
Ran run(std::vector<std::string> args, const std::string& data = "") {
  std::istringstream in(data);
  std::ostringstream out, err;
  const int status = chartmain(args, in, out, err);
  return {status, out.str(), err.str()};
}

// A Shewhart chart (lambda 1) charts each value itself: its rows show the
// conversions to the data's units plainly.
TEST(ChartProgram, CsvRowsAreInTheDataUnits) {
  // The limits are 10 - 3 * 2 = 4 and 10 + 3 * 2 = 16. The value 17 is beyond and signals; the
  // value 4 lies exactly on the lower limit and does not, which pins the comparison as a strict
  // one.
  const Ran r = run({"--lambda", "1", "--L", "3", "--mean", "10", "--sd", "2", "--csv", "-"},
                    "x\n11\n17\n4\n");
  EXPECT_EQ(r.status, SIGNAL) << r.err;
  EXPECT_EQ(r.out,
            "point,phase,step,value,statistic,lower,upper,signal\n"
            "1,II,1,11,11,4,16,0\n"
            "2,II,2,17,17,4,16,1\n"
            "3,II,3,4,4,4,16,0\n");
  // Subgroups: the mean of each, and limits of sigma / sqrt(n) of its own n.
  const Ran g =
      run({"--lambda", "1", "--L", "3", "--mean", "0", "--sd", "2", "--group", "b", "--csv", "-"},
          "b,x\nA,1\nA,3\nA,5\nA,7\nB,-1\n\"C,1\",2\n\"C,1\",NA\n");
  // Group A has mean (1 + 3 + 5 + 7) / 4 = 4 and limits 3 * 2 / sqrt(4) = 3; B has a single value
  // and limits of 6. The NA is left out of its group, so "C,1" has n 1, and its name is quoted
  // again because of the comma.
  EXPECT_EQ(g.out,
            "point,group,n,phase,step,value,statistic,lower,upper,signal\n"
            "1,A,4,II,1,4,4,-3,3,1\n"
            "2,B,1,II,2,-1,-1,-6,6,0\n"
            "3,\"C,1\",1,II,3,2,2,-6,6,0\n");
  // The status tells of a signal anywhere in the data: A signals, and the two groups after it,
  // inside their limits, do not take that back.
  EXPECT_EQ(g.status, SIGNAL);
}

TEST(ChartProgram, PhaseOneIsEstimatedListedAndChartedOnRequest) {
  // Phase I of 4: mean 2.5, sample SD sqrt(5/3).
  const std::string data = "1\n2\n3\n4\n9\n";
  const Ran r = run({"--lambda", "1", "--L", "3", "--phase1", "4", "--csv", "-"}, data);
  EXPECT_EQ(r.status, SIGNAL) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 48),
            "1,I,,1,,,,0\n2,I,,2,,,,0\n3,I,,3,,,,0\n4,I,,4,,,,0\n");
  const Ran t = run({"--lambda", "1", "--L", "3", "--phase1", "4", "-"}, data);
  // The squared deviations 2.25 + 0.25 + 0.25 + 2.25 sum to 5; over 4 - 1 = 3 degrees of freedom
  // the SD is sqrt(5 / 3) = 1.290994449.
  EXPECT_NE(t.out.find("in control: mean 2.5 (Phase I, 4 individuals), sigma 1.290994449 "
                       "(Phase I, sample SD, 3 degrees of freedom)\n"),
            std::string::npos)
      << t.out;
  // Point 5 is step 1 because the chart starts after Phase I. Its value 9 is above 2.5 + 3 * 1.291
  // = 6.37.
  EXPECT_NE(
      t.out.find("\n5 individuals, 4 in Phase I: first signal at point 5 (step 1), 1 signal\n"),
      std::string::npos)
      << t.out;
  const Ran m =
      run({"--lambda", "1", "--L", "1", "--phase1", "4", "--phase1-monitor", "--csv", "-"}, data);
  EXPECT_NE(m.out.find("\n1,I,1,1,"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("\n5,II,5,9,"), std::string::npos) << m.out;
  // The moving ranges of 1, 2, 3, 4 are 1, 1, 1: their average 1 over 1.128 gives 0.8865.
  const Ran mr =
      run({"--lambda", "1", "--L", "3", "--phase1", "4", "--sd-from", "moving-range", "-"}, data);
  EXPECT_NE(
      mr.out.find("sigma 0.8865248227 (Phase I, average moving range / 1.128 of 3 moving ranges)"),
      std::string::npos)
      << mr.out;
}

TEST(ChartProgram, RestartChartsAnewAfterEachSignal) {
  // The limit at step 1 is 2 sqrt(0.5 / 1.5 * (1 - 0.25)) = 1 and the statistic 0.5 * 3 = 1.5.
  // Without --restart the second point would be step 2 with 0.5 * 1.5 + 0.5 * 3 = 2.25.
  const Ran r =
      run({"--lambda", "0.5", "--L", "2", "--mean", "0", "--sd", "1", "--restart", "--csv", "-"},
          "3\n3\n0\n");
  EXPECT_EQ(r.status, SIGNAL);
  // The second signal's point is step 1 again, its statistic from 0.
  EXPECT_EQ(r.out,
            "point,phase,step,value,statistic,lower,upper,signal\n"
            "1,II,1,3,1.5,-1,1,1\n"
            "2,II,1,3,1.5,-1,1,1\n"
            "3,II,1,0,0,-1,1,0\n");
}

TEST(ChartProgram, TakesTheBestRowOfADesignOrTheRowAsked) {
  TempDir dir;
  const std::string design = dir.path() + "/design.csv";
  // The row marked best stands last, so a reader that simply took the first row would fail here.
  // Its limits, sides and barrier must come along with its lambda and L.
  writefile(design,
            "lambda,L,arl0,best,delay_tau0_delta1.000,limits,sides,reflect\n"
            "0.1,2.8140,500,0,10.2,exact,upper,0\n"
            "1,3,500,0,40,exact,upper,0\n"
            "0.5,2.9,500,1,9,exact,upper,-0.5\n");
  const Ran best = run({"--design", design, "--mean", "0", "--sd", "1", "-"}, "0\n");
  EXPECT_NE(best.out.find("lambda 0.5, L 2.9, exact limits, upper, barrier -0.5\n"),
            std::string::npos)
      << best.out << best.err;
  // --row names a lambda, not a position in the file, and overrides the best mark.
  const Ran row = run({"--design", design, "--row", "1", "--mean", "0", "--sd", "1", "-"}, "0\n");
  EXPECT_NE(row.out.find("lambda 1, L 3, exact limits, upper, barrier 0\n"), std::string::npos)
      << row.err;
  // A lambda the design lacks is refused; the nearest row is not taken in its place.
  const Ran none =
      run({"--design", design, "--row", "0.3", "--mean", "0", "--sd", "1", "-"}, "0\n");
  EXPECT_EQ(none.err, "ewma-chart: " + design + ": has no row of lambda 0.3\n");
  EXPECT_EQ(none.status, UNUSABLE);
  // A design of both kinds of limits has a best row of each.
  writefile(design,
            "lambda,L,best,limits,sides,reflect\n0.1,2.8,1,exact,two,\n0.1,2.7,1,constant,two,\n");
  // With two best rows of different limits the program refuses to choose; the message names the
  // options that settle it.
  const Ran two = run({"--design", design, "--mean", "0", "--sd", "1", "-"}, "0\n");
  EXPECT_EQ(two.err, "ewma-chart: " + design +
                         ": has 2 best rows, of different kinds: choose one with --limits or "
                         "--sided\n");
  // --limits leaves one best row. Its empty reflect field means no barrier, so the chart's line
  // ends at "two-sided".
  const Ran constant =
      run({"--design", design, "--limits", "constant", "--mean", "0", "--sd", "1", "-"}, "0\n");
  EXPECT_NE(constant.out.find("lambda 0.1, L 2.7, constant limits, two-sided\n"), std::string::npos)
      << constant.err;
}

TEST(ChartProgram, EachProblemIsOneLineAndStatusTwo) {
  TempDir dir;
  const std::string missing = dir.path() + "/none.csv";
  // The options are written with "=" here and with a space in the last rows of the table, so both
  // forms are parsed.
  const std::string chart = "--lambda=0.1 --L=2.7 ";
  const struct {
    std::string args, data, err;
  } rows[] = {
      {chart + "--phase1 5 -", "1\n2\n3\n",
       "standard input: 3 individuals, fewer than the 5 of Phase I"},
      {chart + "--phase1 3 -", "4\n4\n4\n5\n",
       "all Phase I values are equal: sigma cannot be estimated; give --sd"},
      {chart + "--phase1 2 --subgroup 2 -", "4\n4\n5\n5\n",
       "all values within each Phase I subgroup are equal: sigma cannot be estimated; give --sd"},
      {chart + "--mean 3 -", "1\n",
       "--mean without --sd: give both, or --phase1 M to estimate them (see ewma-chart --help)"},
      {chart + "-", "1\n",
       "no in-control mean and sigma: give --mean and --sd, or --phase1 M (see ewma-chart --help)"},
      {chart + "--mean 0 --sd 1 --column y -", "x\n1\n",
       "standard input: no such column \"y\": the columns are \"x\""},
      {chart + "--mean 0 --sd 1 -", "x\n1\n1e400\n",
       "standard input: line 3, column \"x\": \"1e400\" is beyond the range of a double"},
      {chart + "--mean 0 --sd 1 -", "x\n1\nNA\n2,5\n",
       "standard input: line 4, column \"x\": \"2,5\" is not a number"},
      {chart + "--mean 0 --sd 1 " + missing, "",
       missing + ": cannot be read: No such file or directory"},
      {chart + "--mean 0 --sd 1 " + dir.path(), "",
       dir.path() + ": is a directory, not a data file"},
      {chart + "--phase1 100001 -", "",
       "--phase1 100001: Phase I is a whole number of points from 2 to 100000 (see ewma-chart "
       "--help)"},
      {"--lambda 0.2 --mean 0 --sd 1 -", "1\n", "--lambda without --L (see ewma-chart --help)"},
      {"--lambda 0 --L 2.7 -", "",
       "--lambda 0: lambda must be a number above 0, at most 1 (see ewma-chart --help)"},
      {"--lambda 0.1 --L 2.7 --sided upper --reflect 1 --mean 0 --sd 1 -", "",
       "lambda 0.1, L 2.7, barrier 1: not a chart whose run lengths can be computed (the barrier "
       "must be inside the limit at step 1)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    std::vector<std::string> args;
    // Arguments are split at whitespace, so none in the table may contain any, the temporary
    // directory's path included.
    std::istringstream words(r.args);
    for (std::string w; words >> w;) args.push_back(w);
    const Ran got = run(args, r.data);
    EXPECT_EQ(got.status, UNUSABLE);
    // The whole of the error text is compared, so a second line or a usage text after the message
    // would fail.
    EXPECT_EQ(got.err, "ewma-chart: " + r.err + "\n");
  }
}

// With no chart named, the textbook one: its exact limit at step 1 is
// 2.814 sqrt(0.1 / 1.9 (1 - 0.9^2)) = 0.2814.
TEST(ChartProgram, WithoutAChartTheTextbookOneIsRun) {
  // The statistic is 0.1 * 0.5 = 0.05, which shows the default lambda; the limits below show the
  // default L.
  const Ran r = run({"--mean", "0", "--sd", "1", "--csv", "-"}, "0.5\n");
  EXPECT_EQ(r.status, NOSIGNAL) << r.err;
  std::istringstream rows(r.out);
  std::string header, row;
  std::getline(rows, header);
  std::getline(rows, row);
  // This must be an ASSERT: the row is cut after this prefix of 16 characters, and substr would
  // throw on a shorter row.
  ASSERT_TRUE(row.starts_with("1,II,1,0.5,0.05,")) << r.out;
  double lower = 0.0, upper = 0.0;
  char comma = 0;
  std::istringstream limits(row.substr(16));
  limits >> lower >> comma >> upper;
  // The limits are compared as numbers, since the last printed digit depends on rounding.
  EXPECT_NEAR(lower, -0.2814, 1e-15);
  EXPECT_NEAR(upper, 0.2814, 1e-15);
}

TEST(ChartProgram, HelpAndVersion) {
  // Neither option needs a data file or a chart.
  const Ran h = run({"--help"});
  EXPECT_EQ(h.status, NOSIGNAL);
  EXPECT_TRUE(h.out.starts_with("usage: ewma-chart "));
  EXPECT_EQ(run({"--version"}).out, "ewma-chart 1.0.0\n");
}

}  // namespace
}  // namespace ewma::chart
