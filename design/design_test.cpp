// The design in-process: the L found against the target with doubled
// nodes, from a guess far off and against the Shewhart chart's closed form,
// the L printed against the check's computation of it, the best lambda
// against its neighbours as printed, the cost estimate against the work
// done, and the program's table, CSV and refusals.
#include "design/design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "design/estimated.h"
#include "design/options.h"

namespace ewma::design {
namespace {

// What one in-process run of the program leaves behind. The err text stays whole because the
// refusal tests check where its newline stands, while out is also cut into lines so that table and
// CSV rows can be checked by index.
struct Ran {
  int status;
  std::string out, err;
  std::vector<std::string> lines;  // of out
};

Ran run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The members of a braced list are initialised from left to right, so designmain has finished
  // writing before out.str() and err.str() copy the text.
  Ran r{designmain(args, out, err), out.str(), err.str(), {}};
  std::istringstream text(r.out);
  // getline drops the newline and gives no extra entry for the one that ends the text, so
  // lines.size() is the number of rows printed. A blank line in the middle is kept as an empty
  // string.
  for (std::string line; std::getline(text, line);) r.lines.push_back(line);
  return r;
}

// Empty fields between separators are kept, so "a,,b" gives three fields and a missing CSV value
// can't shift the later columns. A separator at the very end adds no field: "a,b," gives two.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> f;
  std::istringstream in(s);
  for (std::string x; std::getline(in, x, sep);) f.push_back(x);
  return f;
}

// Any run of blanks counts as one separator, so the padding of aligned columns gives no empty
// words.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The first field of each CSV row after the header.
std::vector<std::string> csvlambdas(const Ran& r) {
  std::vector<std::string> lambdas;
  for (std::size_t i = 1; i < r.lines.size(); ++i) lambdas.push_back(split(r.lines[i], ',')[0]);
  return lambdas;
}

// The ARL0 the design prints for its L is what ewma-arl-check --computed
// gives for that L, and lies where the rounding of L to 4 decimals can put
// it: between the ARLs of L before rounding -+ 0.00005.
TEST(DesignProgram, PrintedChartHasTheChecksARL0) {
  const struct {
    const char* lambda;
    const char* target;
  } rows[] = {{"0.05", "20000"}, {"0.1", "5000"}, {"1", "20000"}, {"0.5", "1.0001"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "lambda " << row.lambda << " target " << row.target);
    const Ran r = run({"--csv", "--arl0", row.target, "--lambda", row.lambda});
    ASSERT_EQ(r.status, DONE) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    const std::vector<std::string> f = split(r.lines[1], ',');
    std::ostringstream out, err;
    ASSERT_EQ(check::checkmain({"--csv", "--computed", row.lambda, f[1]}, out, err),
              check::CONSISTENT)
        << err.str();
    const std::vector<std::string> computed = split(split(out.str(), '\n')[1], ',');
    ASSERT_EQ(computed[0] + "," + computed[1], "0,0.000");
    const double bycheck = std::stod(computed[3]);
    EXPECT_NEAR(std::stod(f[2]), bycheck, 1e-9 * bycheck);
    const double lambda = std::stod(row.lambda), target = std::stod(row.target);
    const double L = criticalL(lambda, target);
    EXPECT_EQ(f[1], (std::ostringstream() << std::fixed << std::setprecision(4) << L).str());
    EXPECT_GE(bycheck, arl0(lambda, L - 0.00005) * (1.0 - 1e-9));
    EXPECT_LE(bycheck, arl0(lambda, L + 0.00005) * (1.0 + 1e-9));
  }
}

TEST(DesignProgram, TableHasAlignedColumnsAndTheBestOnARowOfItsOwn) {
  const Ran r = run({"--arl0", "500", "--shift", "1", "--lambda", "0.1,0.2,1"});
  ASSERT_EQ(r.status, DONE) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.lines.size(), 2u + 4u + 1u + 2u + 4u) << r.out;
  EXPECT_EQ(r.lines[1], " lambda       L   limits     ARL0       SD    q10    q50    q90");
  EXPECT_EQ(r.lines[2].substr(0, 34), "  0.100  2.8239    exact   500.04 ");
  EXPECT_EQ(words(r.lines[5])[0], "0.134");
  EXPECT_TRUE(r.lines[5].ends_with("  best for shift 1.000 after step 50")) << r.lines[5];
  EXPECT_EQ(r.lines[6], "");
  EXPECT_EQ(r.lines[7],
            "Shift 1.000: the delay of a detection after a change at step 50 | at step 0");
  // Every row has as many fields as its heading, whatever their values.
  const std::size_t heading = words(r.lines[8]).size();
  for (std::size_t i = 9; i < 13; ++i)
    EXPECT_EQ(words(r.lines[i]).size(), heading + (i == 12 ? 2 : 0)) << r.lines[i];
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(words(r.lines[i]).size(), 8u) << r.lines[i];
  EXPECT_TRUE(r.lines[12].ends_with("  <- best"));
}

// Where no sequence reaches the change point, or the best lies at an end of
// the range searched, the table and the messages say so.
TEST(DesignProgram, SaysWhenNoChartIsBestAndWhenTheBestIsAtAnEnd) {
  const Ran none = run({"--arl0", "5", "--shift", "1", "--tau", "5000", "--lambda", "0.2,1"});
  ASSERT_EQ(none.status, DONE) << none.err;
  EXPECT_EQ(none.err,
            "ewma-arl-design: no lambda from 0.200 to 1.000 is best for a shift after step 5000: "
            "with each, fewer than one sequence in 25000 runs to step 5000 without a false "
            "alarm\n");
  ASSERT_EQ(none.lines.size(), 2u + 2u + 1u + 2u + 2u) << none.out;
  // No detection after step 5000: dashes, not a delay of 0.
  EXPECT_EQ(none.lines[7].substr(0, 72),
            "  0.200  1.0496    exact        -        -      -      -      - |   2.06");
  for (const std::string& line : none.lines) EXPECT_EQ(line.find("best"), std::string::npos);

  const Ran edge = run({"--arl0", "500", "--shift", "1", "--lambda", "0.2,0.3"});
  ASSERT_EQ(edge.status, DONE) << edge.err;
  EXPECT_EQ(edge.err, "");
  EXPECT_TRUE(edge.lines[4].ends_with(
      "  best for shift 1.000 after step 50, at an end of the range searched, 0.200 to 0.300"))
      << edge.lines[4];
  const Ran csv = run({"--arl0", "500", "--shift", "1", "--lambda", "0.2,0.3", "--csv"});
  EXPECT_EQ(csv.err,
            "ewma-arl-design: the best lambda 0.200 is at an end of the range searched, 0.200 to "
            "0.300: a lambda beyond it may be faster\n");
}

// Every row has a field for each column of the header, the names never
// repeat, and they show each shift as given, to 3 decimals or as many as
// tell it apart.
TEST(DesignProgram, CsvNamesEachColumnOnceAndFillsIt) {
  const std::vector<std::string> shiftzero{
      "delay_tau50_delta1.000", "sd_tau50_delta1.000",    "q10_tau50_delta1.000",
      "q50_tau50_delta1.000",   "q90_tau50_delta1.000",   "delay_tau0_delta1.000",
      "sd_tau0_delta1.000",     "q10_tau0_delta1.000",    "q50_tau0_delta1.000",
      "q90_tau0_delta1.000",    "delay_tau50_delta0.000", "sd_tau50_delta0.000",
      "q10_tau50_delta0.000",   "q50_tau50_delta0.000",   "q90_tau50_delta0.000",
      "delay_tau0_delta0.000"};
  const struct {
    std::vector<std::string> args;
    std::size_t columns;
    std::vector<std::string> names;  // some of them, in order from column 8
  } rows[] = {
      {{"--shift", "1,2", "--tau", "25", "--lambda", "0.1:0.3:0.1"},
       8 + 2 * 2 * 5,
       {"delay_tau25_delta1.000", "sd_tau25_delta1.000", "q10_tau25_delta1.000",
        "q50_tau25_delta1.000", "q90_tau25_delta1.000", "delay_tau0_delta1.000"}},
      {{"--shift", "1", "--tau", "0", "--lambda", "0.1,1"}, 8 + 5, {"delay_tau0_delta1.000"}},
      // At shift 0 the cell of a change at step 0 is the in-control one.
      {{"--shift", "1,0", "--lambda", "0.1"}, 8 + 2 * 5 + 5 + 1, shiftzero},
      {{"--shift", "1,0", "--tau", "0", "--lambda", "1"},
       8 + 5 + 1,
       {"delay_tau0_delta1.000", "sd_tau0_delta1.000", "q10_tau0_delta1.000", "q50_tau0_delta1.000",
        "q90_tau0_delta1.000", "delay_tau0_delta0.000"}},
      {{"--shift", "0.0001,0.0002", "--tau", "0", "--lambda", "1"},
       8 + 2 * 5,
       {"delay_tau0_delta0.0001", "sd_tau0_delta0.0001", "q10_tau0_delta0.0001",
        "q50_tau0_delta0.0001", "q90_tau0_delta0.0001", "delay_tau0_delta0.0002"}},
      {{"--shift", "1000,-1000", "--tau", "0", "--lambda", "1"},
       8 + 2 * 5,
       {"delay_tau0_delta1000.000", "sd_tau0_delta1000.000", "q10_tau0_delta1000.000",
        "q50_tau0_delta1000.000", "q90_tau0_delta1000.000", "delay_tau0_delta-1000.000"}},
      {{"--shift", "1,1e-400", "--lambda", "1"}, 8 + 2 * 5 + 5 + 1, shiftzero},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args{"--csv", "--arl0=500"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(args[3] + " " + args[4]);
    const Ran r = run(args);
    ASSERT_EQ(r.status, DONE) << r.err;
    const std::vector<std::string> names = split(r.lines[0], ',');
    // After the columns of old, the kind and a pair of chances for each
    // cell with a spread of its own (each has an sd, the in-control one too).
    const auto spreads = std::count_if(names.begin(), names.end(),
                                       [](const std::string& n) { return n.starts_with("sd_"); });
    ASSERT_EQ(names.size(), row.columns + 4 + 2 * static_cast<std::size_t>(spreads - 1))
        << r.lines[0];
    ASSERT_EQ(names[row.columns], "limits");
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"lambda", "L", "arl0", "best", "sd_tau0_delta0.000"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 8, names.begin() + 8 + row.names.size()),
              row.names);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (std::size_t i = 1; i < r.lines.size(); ++i) {
      const std::vector<std::string> f = split(r.lines[i], ',');
      ASSERT_EQ(f.size(), names.size()) << r.lines[i];
      EXPECT_EQ(f[3], i + 1 == r.lines.size() ? "1" : "0");
      EXPECT_NEAR(std::stod(f[2]), 500.0, 0.2);
    }
  }
}

TEST(DesignProgram, CsvFlagsTheBestRowWithinTheListsRange) {
  const Ran r =
      run({"--csv", "--arl0=500", "--shift", "1,2", "--tau", "25", "--lambda", "0.1:0.3:0.1"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 1u + 3u + 1u) << r.out;
  const std::vector<std::string> lambdas = csvlambdas(r);
  EXPECT_EQ(std::vector<std::string>(lambdas.begin(), lambdas.begin() + 3),
            (std::vector<std::string>{"0.100", "0.200", "0.300"}));
  // The search spans the list's range.
  const double best = std::stod(lambdas[3]);
  EXPECT_GE(best, 0.1);
  EXPECT_LE(best, 0.3);
}

// Lists and ranges give the values as typed, to 10 decimals; one given
// twice, or two that print alike, make one row, and a message says so.
TEST(DesignProgram, RangesGiveTheValuesAsTyped) {
  const struct {
    const char* lambda;
    std::vector<std::string> lambdas;
    const char* err;
  } rows[] = {
      {"0.05:0.3:0.05", {"0.050", "0.100", "0.150", "0.200", "0.250", "0.300"}, ""},
      // FROM:TO: the default lambdas within, and both ends.
      {"0.12:0.3", {"0.120", "0.150", "0.200", "0.250", "0.300"}, ""},
      {"0.1:0.3", {"0.100", "0.150", "0.200", "0.250", "0.300"}, ""},
      {"0.75:1", {"0.750", "1.000"}, ""},
      {"0.2:0.2", {"0.200"}, ""},
      {"0.1234567891:0.1234567893:0.0000000001",
       {"0.1234567891", "0.1234567892", "0.1234567893"},
       ""},
      {"0.1,0.2,0.1,0.2,0.3",
       {"0.100", "0.200", "0.300"},
       "ewma-arl-design: lambdas 0.100, 0.200 are given more than once: each has one row\n"},
      {"0.5,0.50000000001",
       {"0.500"},
       "ewma-arl-design: lambda 0.500 is given more than once: each has one row\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lambda);
    const Ran r = run({"--arl0", "100", "--lambda", row.lambda, "--csv"});
    ASSERT_EQ(r.status, DONE) << r.err;
    EXPECT_EQ(csvlambdas(r), row.lambdas);
    EXPECT_EQ(r.err, row.err);
  }
  const Ran shifts = run({"--arl0", "100", "--lambda", "1", "--shift", "1,2", "--shift",
                          "1.00000000001", "--tau", "0", "--csv"});
  EXPECT_EQ(shifts.err,
            "ewma-arl-design: shift 1.000 is given more than once: each is shown once\n");
  EXPECT_EQ(split(shifts.lines[0], ',').size(), 8u + 2u * 5u + 4u + 2u * 2u);
}

TEST(DesignProgram, WithoutAShiftNoSearchAndNoBest) {
  const Ran r = run({"--arl0", "370", "--lambda", "1", "--csv"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "lambda,L,arl0,best,sd_tau0_delta0.000,q10_tau0_delta0.000,q50_tau0_delta0.000,"
            "q90_tau0_delta0.000,limits,sides,reflect,pnosignal_tau0_delta0.000");
  EXPECT_EQ(r.lines[1].substr(0, 17), "1.000,2.9997,370.");
}

TEST(DesignProgram, HelpAndVersionGoToStandardOutput) {
  const Ran help = run({"--help"});
  EXPECT_EQ(help.status, DONE);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("usage: ewma-arl-design --arl0 A")) << help.out;
  EXPECT_NE(help.out.find("--max-seconds"), std::string::npos);
  const Ran version = run({"--version"});
  EXPECT_EQ(version.status, DONE);
  EXPECT_EQ(version.out, "ewma-arl-design 1.0.0\n");
}

std::string manylambdas(int n) {
  std::string list = "0.5";
  for (int i = 1; i < n; ++i) list += ",0.5";
  return list;
}

// One line naming the problem, nothing on standard output, status 2.
TEST(DesignProgram, RefusesWhatItCannotDesignInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* names;
  } rows[] = {
      {{}, "--arl0 A is required"},
      {{"--arl0", "1"},
       "--arl0 1: the target in-control ARL must be a number from 1.0001 to 20000"},
      {{"--arl0", "0.5"}, "from 1.0001 to 20000"},
      {{"--arl0", "1.00001"}, "--arl0 1.00001: below 1.0001, where the L of every lambda prints"},
      {{"--arl0", "inf"}, "--arl0 inf: the target"},
      {{"--arl0", "nan"}, "--arl0 nan: the target"},
      {{"--arl0", "abc"}, "--arl0 abc: the target"},
      {{"--arl0", "500x"}, "--arl0 500x: the target"},
      {{"--arl0", " 500"}, "--arl0  500: the target"},
      {{"--arl0", "+-500"}, "--arl0 +-500: the target"},
      {{"--arl0", "1e-400"}, "--arl0 1e-400: the target"},
      {{"--arl0", "30000"}, "above 20000"},
      {{"--arl0", "1e400"}, "--arl0 1e400: the target"},
      {{"--arl0", "\x1b[31m"}, "--arl0 \\x1B[31m: the target"},
      {{"--arl0", "500", "--lambda", "0"}, "--lambda 0: lambda must lie in 0.001 <= lambda <= 1"},
      {{"--arl0", "500", "--lambda", "1.5"}, "--lambda 1.5: lambda must lie in 0.001 <= lambda"},
      {{"--arl0", "500", "--lambda", "5e-324"}, "--lambda 5e-324: lambda must lie in 0.001 <= "},
      {{"--arl0", "500", "--lambda", "0.0009"}, "--lambda 0.0009: lambda must lie in 0.001 <= "},
      {{"--arl0", "500", "--lambda", "1e-400"}, "--lambda 1e-400: lambda must lie in 0.001 <= "},
      {{"--arl0", "500", "--lambda", "0.1,-0.2"}, "lambda must lie in 0.001 <= lambda <= 1"},
      {{"--arl0", "500", "--lambda", "nan"}, "lambda must lie in 0.001 <= lambda <= 1"},
      {{"--arl0", "500", "--lambda", "0.1x"}, "--lambda 0.1x: \"0.1x\" is not a number"},
      {{"--arl0", "500", "--lambda", "0.5:0.1"}, "FROM is above TO"},
      {{"--arl0", "500", "--lambda", "0.1:0.5:0"}, "STEP must be positive"},
      {{"--arl0", "500", "--lambda", "0.1:1.5"}, "--lambda 0.1:1.5: lambda must lie in 0.001 <="},
      {{"--arl0", "500", "--lambda", "0.1:0.5:0.1:0.1"}, "not a range FROM:TO or FROM:TO:STEP"},
      {{"--arl0", "500", "--lambda", "0.1:0.5:x"}, "not a range FROM:TO or FROM:TO:STEP"},
      {{"--arl0", "500", "--lambda", "0.1:0.1:1e-300"},
       "--lambda 0.1:0.1:1e-300: STEP cannot move FROM: lambdas are taken to 10 decimals"},
      {{"--arl0", "500", "--lambda", "0.5:0.5000000000001:2e-16"}, "STEP cannot move FROM"},
      {{"--arl0", "500", "--lambda", "0.001:1:0.000999"},
       "--lambda 0.001:1:0.000999: 1001 lambdas, more than the 1000 the design takes"},
      {{"--arl0", "500", "--lambda", "0.001:1:0.0000000001"}, ": 9990000001 lambdas, more than"},
      {{"--arl0", "500", "--lambda", manylambdas(1001)},
       "--lambda 0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,...: 1001 lambdas, more than the 1000"},
      {{"--arl0", "500", "--lambda", "0.1,x"}, "\"x\" is not a number"},
      {{"--arl0", "500", "--lambda", "0.1,\xc3"}, "--lambda 0.1,\\xC3: \"\\xC3\" is not a number"},
      {{"--arl0", "500", "--shift", "inf"}, "--shift inf: the shift must be a number from -1000"},
      {{"--arl0", "500", "--shift", "1,nan"}, "the shift must be a number from -1000 to 1000"},
      {{"--arl0", "500", "--shift", "1e308"}, "--shift 1e308: the shift must be a number from"},
      {{"--arl0", "500", "--shift", "-1000.5"}, "the shift must be a number from -1000 to 1000"},
      {{"--arl0", "500", "--shift", "1,2x"}, "--shift 1,2x: \"2x\" is not a number"},
      {{"--arl0", "500", "--tau", "-1"}, "--tau -1: the change point must be a whole number"},
      {{"--arl0", "500", "--tau", "10001"},
       "--tau 10001: the change point must be a whole number "
       "from 0 to 10000"},
      {{"--arl0", "500", "--tau", "50x"}, "--tau 50x: the change point must be a whole number"},
      {{"--arl0", "500", "--tau", "2.5"}, "--tau 2.5: the change point must be a whole number"},
      {{"--arl0", "500", "--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--arl0", "500", "--\x1b"}, "unknown option \"--\\x1B\""},
      {{"--arl0", "500", "extra\x7f"}, "unexpected argument \"extra\\x7F\""},
      {{"--arl0"}, "--arl0 needs a value"},
      {{"--arl0", "500", "--max-seconds", "0"}, "--max-seconds 0: must be a positive number"},
      {{"--arl0", "500", "--limits", "exakt"},
       "--limits exakt: the limits are exact, constant or both"},
      {{"--arl0", "500", "--sided", "both"}, "--sided both: a chart is two-sided, upper or lower"},
      {{"--arl0", "500", "--reflect", "0"},
       "--reflect 0: a barrier is for a one-sided chart: give --sided upper or lower"},
      {{"--arl0", "500", "--sided", "two", "--reflect", "-1"}, "--reflect -1: a barrier is for"},
      {{"--arl0", "500", "--sided", "upper", "--reflect", "x"},
       "--reflect x: the barrier must be a finite number"},
      {{"--arl0", "500", "--sided", "upper", "--reflect", "inf"},
       "--reflect inf: the barrier must"},
      {{"--chart", "0.1", "0.5", "--sided", "upper", "--reflect", "5"},
       "--reflect 5: the barrier is at or beyond the limit of the chart 0.100 0.5000"},
      {{"--chart", "0.1", "2.814", "--sided", "lower", "--reflect", "-5"},
       "--reflect -5: the barrier is at or beyond the limit"},
      {{"--arl0", "500", "--sided", "upper", "--reflect", "100"},
       "--reflect 100: the barrier is at or beyond the limit at step 1 of lambda 0.050 for every "
       "L"},
      {{"--arl0", "500", "--sided", "upper", "--reflect", "0.4", "--shift", "1", "--lambda", "0.1"},
       "--reflect 0.4: the barrier is at or beyond the limit at step 1 of lambda 0.100 for every "
       "L"},
      {{"--chart", "0.1", "100"},
       "--chart 0.100 100.0000: the limits are too wide for the computation (more than 138 "
       "times lambda), and such a chart never signals"},
      {{"--chart", "0.1", "1e6", "--sided", "upper"},
       "the barrier at 0 is too far from the limit of the chart 0.100 1000000.0000"},
      {{"--chart", "0.1", "2.814", "--sided", "upper", "--reflect", "-30"},
       "--reflect -30: the barrier is too far from the limit of the chart 0.100 2.8140"},
      {{"--arl0", "500", "--sided", "lower", "--reflect", "40"},
       "--reflect 40: the barrier is too far from the limit at step 1 of lambda 0.050"},
      {{"--arl0", "500", "--sided", "upper", "--shift", "-1,1"},
       "--shift -1.000: an upper chart detects increases, so no lambda detects this shift; "
       "search for it with --sided lower or two"},
      {{"--arl0", "500", "--sided", "lower", "--shift", "0.5"},
       "--shift 0.500: a lower chart detects decreases"},
      {{"--chart", "0.1", "0"}, "--chart 0.1 0: L must be a positive number"},
      {{"--chart", "0.1", "-2.8"}, "--chart 0.1 -2.8: L must be a positive number"},
      {{"--chart", "0.1", "inf"}, "--chart 0.1 inf: L must be a positive number"},
      {{"--chart", "0", "2.8"}, "--chart 0 2.8: lambda must lie in 0.001 <= lambda <= 1"},
      {{"--chart", "1e-300", "2.8"}, "--chart 1e-300 2.8: lambda must lie in 0.001 <= lambda"},
      {{"--chart", "0.0009", "2.8"}, "--chart 0.0009 2.8: lambda must lie in 0.001 <= lambda"},
      {{"--chart", "1.5", "2.8"}, "--chart 1.5 2.8: lambda must lie in 0.001 <= lambda <= 1"},
      {{"--chart", "x", "2.8"}, "--chart x 2.8: lambda must lie in 0.001 <= lambda <= 1"},
      {{"--chart", "0.1"}, "--chart needs two values, LAMBDA and L"},
      {{"--chart", "0.1", "2.8", "--arl0", "500"}, "--chart and --arl0 exclude each other"},
      {{"--chart", "0.1", "2.8", "--lambda", "0.2"}, "--lambda is for --arl0"},
      {{"--arl0", "500", "--tau", "0,x"},
       "--tau 0,x: the change point must be a whole number from 0 "
       "to 10000 or steady"},
      {{"--arl0", "500", "--tau", "Steady"}, "--tau Steady: the change point must be"},
      {{"--arl0", "500", "--tau", "50,"}, "--tau 50,: the change point must be"},
      {{"--arl0", "500", "--tau", "0.5"}, "--tau 0.5: the change point must be"},
      {{"--arl0", "500", "--shift", "0,75"},
       "the best lambda for a shift of 0 is the one that never signals"},
      {{"--arl0", "500", "--shift", "0", "--shift", "1"},
       "the best lambda for a shift of 0 is the one that never signals"},
      {{"--arl0", "500", "--shift", "-0"},
       "the best lambda for a shift of 0 is the one that never signals"},
      {{"--arl0", "500", "--max-seconds", "5s"}, "--max-seconds 5s: must be a positive number"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.names);
    const Ran r = run(row.args);
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("ewma-arl-design: ")) << r.err;
    EXPECT_NE(r.err.find(row.names), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end() - 1, [](char c) {
      return c >= 0x20 && c < 0x7f;
    })) << r.err;
  }
}

// Every value at the bounds the help gives is taken: the arguments pass,
// and a design that would take longer than the seconds allowed is then
// refused by its estimate alone.
TEST(DesignProgram, TakesEveryValueAtItsBounds) {
  const std::vector<std::string> rows[] = {
      {"--arl0", "1.0001"},
      {"--arl0", "20000"},
      {"--arl0", "+500"},
      {"--arl0", "5e2"},
      {"--lambda", "0.001"},
      {"--lambda", "1"},
      {"--lambda", "0.00099999999999"},
      {"--lambda", "0.001:1:0.001"},
      {"--lambda", manylambdas(1000)},
      {"--shift", "-1000"},
      {"--shift", "1000"},
      {"--shift", "1,1e-400"},
      {"--tau", "0"},
      {"--tau", "10000"},
      {"--tau", "+50"},
  };
  for (const std::vector<std::string>& row : rows) {
    SCOPED_TRACE(row[0] + " " + row[1].substr(0, 20));
    std::vector<std::string> args{"--arl0", "500", "--max-seconds", "1e-9"};
    args.insert(args.end(), row.begin(), row.end());
    const Ran r = run(args);
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_NE(r.err.find("ewma-arl-design: this design would take about "), std::string::npos)
        << r.err;
  }
  // And the latest change point is designed for.
  const Ran late = run({"--arl0", "500", "--lambda", "1", "--shift", "1", "--tau", "10000"});
  ASSERT_EQ(late.status, DONE) << late.err;
  EXPECT_NE(
      late.out.find(
          "\nShift 1.000: the delay of a detection after a change at step 10000 | at step 0\n"),
      std::string::npos)
      << late.out;
}

// The cost is known before the work starts: past the bound the design is
// refused at once, saying how long it would take and how to ask for it.
TEST(DesignProgram, RefusesPastTheBoundWithTheWayToAskForIt) {
  const Ran r = run({"--arl0", "20000", "--lambda", "0.001"});
  EXPECT_EQ(r.status, UNUSABLE);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("this design would take about "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; give --max-seconds "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  const double small = estimatedseconds(Request{.target = 500, .lambdas = {0.1}});
  const double large = estimatedseconds(Request{.target = 500, .lambdas = {0.01}});
  EXPECT_GT(large, 20 * small);
}

// The field of a CSV row under a column's name.
std::string field(const Ran& r, std::size_t row, const std::string& name) {
  const std::vector<std::string> names = split(r.lines[0], ',');
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return "no column " + name;
  const std::vector<std::string> f = split(r.lines[row], ',');
  const auto i = static_cast<std::size_t>(at - names.begin());
  return i < f.size() ? f[i] : "";
}

std::string rounded(const std::string& v, int d) {
  return (std::ostringstream() << std::fixed << std::setprecision(d) << std::stod(v)).str();
}

// The zero-state ARLs of the published table of constant-limit charts for
// lambda 0.1, L 2.814: 500 in control, 31.3, 10.3 and 4.4 at shifts of
// 0.5, 1 and 2 standard deviations.
TEST(DesignProgram, ChartGivesThePublishedConstantLimitRow) {
  const Ran r = run({"--chart", "0.1", "2.814", "--limits", "constant", "--shift", "0.5,1,2",
                     "--tau", "0", "--csv"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 2u) << r.out;
  EXPECT_EQ(field(r, 1, "L"), "2.8140");
  EXPECT_EQ(field(r, 1, "limits"), "constant");
  EXPECT_EQ(field(r, 1, "best"), "0");
  EXPECT_EQ(rounded(field(r, 1, "arl0"), 0), "500");
  EXPECT_EQ(rounded(field(r, 1, "delay_tau0_delta0.500"), 1), "31.3");
  EXPECT_EQ(rounded(field(r, 1, "delay_tau0_delta1.000"), 1), "10.3");
  EXPECT_EQ(rounded(field(r, 1, "delay_tau0_delta2.000"), 1), "4.4");
  // The table has the same figures, a row for each shift after the one in
  // control, within 100 columns.
  const Ran t =
      run({"--chart", "0.1", "2.814", "--limits", "constant", "--shift", "0.5,1,2", "--tau", "0"});
  ASSERT_EQ(t.status, DONE) << t.err;
  ASSERT_EQ(t.lines.size(), 2u + 4u) << t.out;
  EXPECT_EQ(t.lines[1],
            " lambda       L   limits    tau   shift      ARL       SD    q10    q50    q90   "
            "pfalse");
  const std::string half = "  0.100  2.8140 constant      0   0.500    31.30 ";
  EXPECT_EQ(t.lines[3].substr(0, half.size()), half);
  for (const std::string& line : t.lines) EXPECT_LE(line.size(), 100u) << line;
}

// The design of `args` with --limits `limits`, which must be done.
Ran withlimits(std::vector<std::string> args, const char* limits) {
  args.insert(args.end(), {"--limits", limits});
  const Ran r = run(args);
  EXPECT_EQ(r.status, DONE) << r.err;
  return r;
}

// --limits both gives, for each lambda, the rows that each kind gives alone,
// the best of each kind included.
TEST(DesignProgram, BothLimitsGiveTheRowsOfEachKind) {
  const std::vector<std::string> args{"--csv",   "--arl0", "500",   "--lambda", "0.1,0.4",
                                      "--shift", "1,2",    "--tau", "20"};
  const Ran both = withlimits(args, "both"), exact = withlimits(args, "exact"),
            constant = withlimits(args, "constant");
  ASSERT_EQ(both.lines.size(), 1u + 2u * 3u) << both.out;
  ASSERT_EQ(exact.lines.size(), 4u);
  ASSERT_EQ(constant.lines.size(), 4u);
  EXPECT_EQ(both.lines[0], exact.lines[0]);
  EXPECT_EQ(both.lines[1], exact.lines[1]);
  EXPECT_EQ(both.lines[2], constant.lines[1]);
  EXPECT_EQ(both.lines[3], exact.lines[2]);
  EXPECT_EQ(both.lines[4], constant.lines[2]);
  EXPECT_EQ(both.lines[5], exact.lines[3]);
  EXPECT_EQ(both.lines[6], constant.lines[3]);
  // The table says which rows are which.
  const Ran table = run({"--arl0", "500", "--lambda", "0.1", "--limits", "both"});
  ASSERT_EQ(table.lines.size(), 4u) << table.out;
  EXPECT_EQ(words(table.lines[2])[2], "exact");
  EXPECT_EQ(words(table.lines[3])[2], "constant");
}

// A chart evaluated with both limits has each cell on one row, the exact
// limits' mean, SD and median beside the constant limits', as each kind
// gives them alone.
TEST(DesignProgram, BothLimitsOfAChartStandSideBySide) {
  const std::vector<std::string> args{"--chart", "0.1",   "2.814",   "--shift",
                                      "2",       "--tau", "0,steady"};
  const Ran both = withlimits(args, "both"), exact = withlimits(args, "exact"),
            constant = withlimits(args, "constant");
  ASSERT_EQ(both.lines.size(), 3u + 3u) << both.out;
  ASSERT_EQ(exact.lines.size(), 2u + 3u) << exact.out;
  for (std::size_t row = 0; row < 3; ++row) {
    const std::vector<std::string> b = words(both.lines[3 + row]), e = words(exact.lines[2 + row]),
                                   c = words(constant.lines[2 + row]);
    ASSERT_EQ(b.size(), 11u) << both.lines[3 + row];
    EXPECT_EQ(b[7], "|");
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(b[k], e[k]);
    for (std::size_t k = 2; k < 4; ++k) EXPECT_EQ(b[k], e[k + 1]);
    const std::size_t figure[] = {5, 6, 8};  // ARL, SD and q50 of a kind's own row
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(b[4 + k], e[figure[k]]);
      EXPECT_EQ(b[8 + k], c[figure[k]]);
    }
  }
  for (const std::string& line : both.lines) EXPECT_LE(line.size(), 100u) << line;
}

// The L of the constant-limit chart for an ARL of 500 at lambda 0.1 is the
// published 2.814, and a chart evaluated at the L a design prints has the
// design's figures.
TEST(DesignProgram, ConstantLimitsGiveThePublishedL) {
  const Ran r = run({"--csv", "--arl0", "500", "--limits", "constant", "--lambda", "0.1"});
  ASSERT_EQ(r.status, DONE) << r.err;
  EXPECT_NEAR(std::stod(field(r, 1, "L")), 2.814, 0.0005);
  const Ran again = run({"--csv", "--chart", "0.1", field(r, 1, "L"), "--limits", "constant"});
  ASSERT_EQ(again.status, DONE) << again.err;
  EXPECT_EQ(again.lines, r.lines);
}

// Every figure of a cell has a column, the steady state's chance of a
// false alarm an empty field.
TEST(DesignProgram, ChartCsvNamesEveryFigure) {
  const Ran r = run({"--csv", "--chart", "0.2", "2.86", "--shift", "1", "--tau", "20,steady"});
  ASSERT_EQ(r.status, DONE) << r.err;
  EXPECT_EQ(r.lines[0],
            "lambda,L,arl0,best,sd_tau0_delta0.000,q10_tau0_delta0.000,q50_tau0_delta0.000,"
            "q90_tau0_delta0.000,delay_tau20_delta1.000,sd_tau20_delta1.000,q10_tau20_delta1.000,"
            "q50_tau20_delta1.000,q90_tau20_delta1.000,delay_tausteady_delta1.000,"
            "sd_tausteady_delta1.000,q10_tausteady_delta1.000,q50_tausteady_delta1.000,"
            "q90_tausteady_delta1.000,delay_tau0_delta1.000,sd_tau0_delta1.000,"
            "q10_tau0_delta1.000,q50_tau0_delta1.000,q90_tau0_delta1.000,limits,sides,reflect,"
            "pnosignal_tau0_delta0.000,pfalse_tau20_delta1.000,pnosignal_tau20_delta1.000,"
            "pfalse_tausteady_delta1.000,pnosignal_tausteady_delta1.000,pfalse_tau0_delta1.000,"
            "pnosignal_tau0_delta1.000");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(split(r.lines[1] + ",", ',').size(), split(r.lines[0], ',').size());
  EXPECT_EQ(field(r, 1, "pfalse_tausteady_delta1.000"), "");
  EXPECT_EQ(field(r, 1, "pfalse_tau0_delta1.000"), "0");
  EXPECT_GT(std::stod(field(r, 1, "pfalse_tau20_delta1.000")), 0.0);
  EXPECT_EQ(field(r, 1, "sides"), "two");
  EXPECT_EQ(field(r, 1, "reflect"), "");
  const Ran t = run({"--chart", "0.2", "2.86", "--shift", "1", "--tau", "20,steady"});
  ASSERT_EQ(t.status, DONE) << t.err;
  ASSERT_EQ(t.lines.size(), 2u + 4u) << t.out;
  EXPECT_EQ(words(t.lines[4])[3], "steady");
  EXPECT_EQ(words(t.lines[4]).back(), "-");
}

// A first shift of 0, a comma taken for a decimal point included, asks
// for the chart that never signals: refused in so many words.
TEST(DesignProgram, RefusesTheBestLambdaForNoShift) {
  for (const char* shifts : {"0,75", "0", "-0", "1e-400,1"}) {
    SCOPED_TRACE(shifts);
    const Ran r = run({"--arl0", "500", "--shift", shifts});
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ewma-arl-design: the best lambda for a shift of 0 is the one that never signals\n");
  }
  // A chart evaluated at shift 0 is its in-control run length.
  const Ran chart = run({"--chart", "0.1", "2.814", "--shift", "0,1", "--tau", "0"});
  EXPECT_EQ(chart.status, DONE) << chart.err;
}

// A one-sided chart designed for an ARL of 370 has it at the L printed,
// evaluated as a chart of its own.
TEST(DesignProgram, OneSidedDesignHasItsTargetAsAChart) {
  const Ran r =
      run({"--csv", "--arl0", "370", "--sided", "upper", "--shift", "1", "--lambda", "0.1,0.3"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 4u) << r.out;
  for (std::size_t i = 1; i < r.lines.size(); ++i) {
    SCOPED_TRACE(r.lines[i]);
    EXPECT_EQ(field(r, i, "sides"), "upper");
    EXPECT_EQ(field(r, i, "reflect"), "0");
    const double arl0 = std::stod(field(r, i, "arl0"));
    EXPECT_NEAR(arl0, 370.0, 0.5);
    const Ran chart = run({"--csv", "--chart", field(r, i, "lambda"), field(r, i, "L"), "--sided",
                           "upper", "--shift", "1"});
    ASSERT_EQ(chart.status, DONE) << chart.err;
    EXPECT_NEAR(std::stod(field(chart, 1, "arl0")), arl0, 1e-9 * arl0);
    EXPECT_EQ(field(chart, 1, "delay_tau50_delta1.000"), field(r, i, "delay_tau50_delta1.000"));
  }
  // An upper chart is slower to see a fall than a rise.
  EXPECT_LT(std::stod(field(r, 1, "delay_tau0_delta1.000")), 15.0);
}

}  // namespace
}  // namespace ewma::design

namespace ewma::design {
namespace {

TEST(DesignProgram, RefusesWhatItCannotEstimateInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* names;
  } rows[] = {
      {{"--arl0", "500", "--phase1", "1"}, "--phase1 1: the Phase I sample must be a whole"},
      {{"--arl0", "500", "--phase1", "2.5"}, "--phase1 2.5: the Phase I sample must be a whole"},
      {{"--arl0", "500", "--phase1", "x"}, "--phase1 x: the Phase I sample"},
      {{"--arl0", "500", "--phase1", "50", "--subgroup", "0"},
       "--subgroup 0: a subgroup must be a whole number of observations from 1"},
      {{"--arl0", "500", "--subgroup", "5"},
       "--subgroup, --estimated, --unbiased and --criterion are for a Phase I sample"},
      {{"--arl0", "500", "--estimated", "sd"},
       "--subgroup, --estimated, --unbiased and --criterion are for a Phase I sample"},
      {{"--arl0", "500", "--unbiased"},
       "--subgroup, --estimated, --unbiased and --criterion are for a Phase I sample"},
      {{"--arl0", "500", "--criterion", "average"},
       "--subgroup, --estimated, --unbiased and --criterion are for a Phase I sample"},
      {{"--arl0", "500", "--phase1", "50", "--estimated", "sigma"},
       "--estimated sigma: Phase I estimates the mean, the sd or both"},
      {{"--arl0", "500", "--phase1", "50", "--criterion", "median"},
       "--criterion median: the criterion is average or exceed:E:P"},
      {{"--arl0", "500", "--phase1", "50", "--criterion", "exceed:0.2"},
       "--criterion exceed:0.2: the criterion is average or exceed:E:P"},
      {{"--arl0", "500", "--phase1", "50", "--criterion", "exceed:0:0.1"},
       "--criterion exceed:0:0.1: E and P must lie strictly between 0 and 1"},
      {{"--arl0", "500", "--phase1", "50", "--criterion", "exceed:0.2:1"},
       "--criterion exceed:0.2:1: E and P must lie strictly between 0 and 1"},
      {{"--chart", "0.1", "2.8", "--phase1", "50", "--criterion", "average"},
       "--criterion is for --arl0"},
      {{"--arl0", "500", "--phase1", "50", "--estimated", "mean", "--unbiased"},
       "--unbiased is for an estimated sigma"},
      {{"--arl0", "500", "--phase1", "50", "--tau", "10"}, "--tau is not for --phase1"},
      {{"--arl0", "500", "--lambda", "0.5", "--limits", "constant", "--phase1", "31", "--criterion",
        "exceed:0.2:1e-12"},
       "--criterion exceed:0.2:1e-12: no L from 1.5358 to 7.6792 of lambda 0.500 meets it; the "
       "smallest P(CARL0 < 400.00) reachable is "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.names);
    const Ran r = run(row.args);
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ewma-arl-design: " + std::string(row.names)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// A Phase I sample so large that the estimates are the parameters: the
// chart's figures are those it has with known parameters, and the table's
// and the CSV's agree.
TEST(DesignProgram, ALargePhase1SampleGivesTheKnownChart) {
  const std::vector<std::string> args = {"--chart", "0.2", "2.7",      "--limits", "constant",
                                         "--shift", "1",   "--phase1", "1000000"};
  const Ran t = run(args);
  ASSERT_EQ(t.status, DONE) << t.err;
  std::vector<std::string> csvargs = args;
  csvargs.push_back("--csv");
  const Ran c = run(csvargs);
  ASSERT_EQ(c.status, DONE) << c.err;
  ASSERT_EQ(c.lines.size(), 2u);
  const std::vector<std::string> head = split(c.lines[0], ','), f = split(c.lines[1], ',');
  ASSERT_EQ(head.size(), f.size());
  const auto field = [&](const std::string& name) {
    return std::stod(
        f[static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin())]);
  };
  EXPECT_NEAR(field("arl0") / field("arl0_known"), 1.0, 1e-3);
  EXPECT_LT(field("p_below"), 1e-9);
  const Ran known = run({"--chart", "0.2", "2.7", "--limits", "constant", "--shift", "1", "--csv"});
  ASSERT_EQ(known.status, DONE);
  const std::vector<std::string> kh = split(known.lines[0], ','), kf = split(known.lines[1], ',');
  const double arl1 = std::stod(kf[static_cast<std::size_t>(
      std::find(kh.begin(), kh.end(), "delay_tau0_delta1.000") - kh.begin())]);
  EXPECT_NEAR(field("arl_delta1.000") / arl1, 1.0, 1e-4);
  // The table's row names the same chart and figures.
  const std::vector<std::string> row = words(t.lines[5]);
  ASSERT_GE(row.size(), 10u) << t.out;
  EXPECT_EQ(row[1], "2.7000");
  EXPECT_NEAR(std::stod(row[4]), field("arl0"), 0.006);
}

// A chart so wide that its ARL0 is beyond the NMAX steps of the design's
// own figures: its ARL0 known is the CARL0 of a sample without error, not
// the mean of the sequences that signal within NMAX steps, and where the
// samples counted at about 1e7 weigh in the moments, a note says so.
TEST(DesignProgram, AWideChartUnderEstimationIsCountedAsItsSamplesAre) {
  const Ran large = run({"--chart", "0.5", "4.5", "--limits", "constant", "--phase1", "1000000",
                         "--estimated", "sd", "--csv"});
  ASSERT_EQ(large.status, DONE) << large.err;
  const std::vector<std::string> head = split(large.lines[0], ','), f = split(large.lines[1], ',');
  const auto field = [&](const std::string& name) {
    return std::stod(
        f[static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin())]);
  };
  EXPECT_GT(field("arl0_known"), 100000.0);
  EXPECT_NEAR(field("arl0") / field("arl0_known"), 1.0, 1e-2);
  EXPECT_EQ(large.err, "");
  const Ran wide = run({"--chart", "0.1", "4.6", "--limits", "constant", "--phase1", "100"});
  ASSERT_EQ(wide.status, DONE) << wide.err;
  EXPECT_EQ(wide.err,
            "ewma-arl-design: lambda 0.100, L 4.6000: a share 0.0073 of the samples has a CARL0 "
            "beyond 1e7, counted at about that, so the average ARL0 and the SDARL are lower "
            "bounds\n");
}

// The work a design under estimation is expected to do, known before it
// starts, is the work it does within a factor of 2.
TEST(DesignProgram, EstimatedWorkUnderAPhase1SampleIsTheWorkDone) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--arl0", "500", "--lambda", "0.2", "--limits", "constant", "--phase1", "100"},
           {"--arl0", "500", "--lambda", "0.2", "--limits", "constant", "--phase1", "60",
            "--estimated", "mean", "--criterion", "exceed:0.2:0.1", "--shift", "1"},
           {"--chart", "0.2", "2.9", "--phase1", "60", "--estimated", "sd", "--shift", "1"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    Options o;
    std::string info;
    ASSERT_EQ(parseargs(args, o, info), "");
    double done = 0.0;
    std::string problem;
    phase1rows(
        o, [&](double units) { done += units; }, {}, problem);
    ASSERT_EQ(problem, "");
    const double expected = phase1work(o);
    EXPECT_GT(expected, done / 2.0);
    EXPECT_LT(expected, done * 2.0);
  }
}

}  // namespace
}  // namespace ewma::design
