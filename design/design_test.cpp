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

namespace ewma::design {
namespace {

struct Ran {
  int status;
  std::string out, err;
  std::vector<std::string> lines;  // of out
};

Ran run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Ran r{designmain(args, out, err), out.str(), err.str(), {}};
  std::istringstream text(r.out);
  for (std::string line; std::getline(text, line);) r.lines.push_back(line);
  return r;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> f;
  std::istringstream in(s);
  for (std::string x; std::getline(in, x, sep);) f.push_back(x);
  return f;
}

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

// P(|N(0, 1)| > L) = erfc(L / sqrt 2), and its inverse by bisection.
double twosided(double L) { return std::erfc(L / std::sqrt(2.0)); }
double shewhart(double arl) {
  double lo = 0.0, hi = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (twosided(mid) > 1.0 / arl ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(CriticalL, GivesTheTargetToOnePartInAMillionWithDoubledNodes) {
  for (double lambda : {0.05, 0.1, 0.25, 0.5, 1.0}) {
    for (double target : {50.0, 500.0, 5000.0}) {
      SCOPED_TRACE(testing::Message() << "lambda " << lambda << " target " << target);
      const double L = criticalL(lambda, target);
      const int doubled = 2 * nodesfor(Model{.lambda = lambda, .L = L});
      EXPECT_NEAR(arl0(lambda, L, doubled), target, 1e-6 * target);
      EXPECT_NEAR(arl0(lambda, L), target, 1e-9 * target);
    }
  }
}

// The nodes of the search for L were once chosen for its first guess: a
// guess far below the root gave too few for the root itself, and the L of
// lambda 0.003 for a target of 20000 missed it by 3 %. From guesses far
// off on either side, and from the usual one at the largest targets, L
// keeps the promise of one part in 10^10.
TEST(CriticalL, KeepsItsPromiseFromAGuessFarOff) {
  const struct {
    double lambda, target, guess;  // the guess as a share of guessL's, 0 for guessL's own
  } rows[] = {{0.02, 20000, 0.5}, {0.05, 10000, 0.4}, {0.05, 20000, 1.6}, {0.1, 3, 0.3},
              {1.0, 20000, 0.5},  {0.05, 20000, 0.0}, {1.0, 20000, 0.0},  {1.0, 1.0001, 0.0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "lambda " << r.lambda << " target " << r.target << " guess " << r.guess);
    const double L = r.guess == 0.0
                         ? criticalL(r.lambda, r.target)
                         : criticalLfrom(r.lambda, r.target, r.guess * guessL(r.lambda, r.target));
    EXPECT_NEAR(arl0(r.lambda, L), r.target, 1e-10 * r.target);
  }
}

// The first guess is what the estimate takes L to be: within 2 % of it
// between the lambdas and targets its table holds.
TEST(CriticalL, GuessIsWithinTwoPercent) {
  for (double lambda : {0.03, 0.15, 0.3, 0.7}) {
    for (double target : {1.001, 1.3, 3.0, 30.0, 250.0, 1000.0, 15000.0}) {
      SCOPED_TRACE(testing::Message() << "lambda " << lambda << " target " << target);
      const double L = criticalL(lambda, target);
      EXPECT_NEAR(guessL(lambda, target), L, 0.02 * L);
    }
  }
}

// With lambda = 1 the chart is a Shewhart chart: the run length is
// geometric with p = P(|N(0, 1)| > L), so ARL = 1/p (the cut at 100000
// steps is negligible here) and L is the normal quantile of 1 - 1/(2 ARL).
TEST(CriticalL, ShewhartChartHasTheNormalQuantileAndGeometricRunLength) {
  for (double target : {2.0, 100.0, 370.4, 500.0, 2000.0}) {
    SCOPED_TRACE(target);
    EXPECT_NEAR(criticalL(1.0, target), shewhart(target), 1e-9);
    const double shifts[] = {1.0};
    const Design d = design(1.0, target, shifts, 50);
    EXPECT_EQ(d.L, std::round(d.L * 1e4) / 1e4);
    const double p = twosided(d.L);
    EXPECT_NEAR(d.incontrol.mean, 1.0 / p, 1e-9 / p);
    EXPECT_NEAR(d.incontrol.sd, std::sqrt(1.0 - p) / p, 1e-8 / p);
    const std::int32_t q[] = {d.incontrol.q10, d.incontrol.q50, d.incontrol.q90};
    for (int k = 0; k < 3; ++k) {
      const double steps = std::log1p(-QUANTILES[k]) / std::log1p(-p);
      EXPECT_EQ(q[k], static_cast<std::int32_t>(std::ceil(steps))) << QUANTILES[k];
    }
    // Memoryless: the delay after step 50 is that from the start.
    EXPECT_NEAR(d.attau[0].mean, d.atzero[0].mean, 1e-9 * d.atzero[0].mean);
  }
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

// The search's lambda, to 3 decimals, is no slower at the L printed than
// its neighbours at -+ 0.001 within the range, the delays on the full
// nodes; nor at the L before rounding than at -+ 0.01. One at an end of the
// range is said to be; a chart whose sequences do not reach the change
// point is never taken.
TEST(BestLambda, IsNoSlowerThanItsNeighboursAsPrinted) {
  const struct {
    double target, shift;
    std::int32_t tau;
    double from, to;
    bool found, edge;
  } rows[] = {{500, 1.0, 50, 0.02, 1.0, true, false},    {500, 2.0, 50, 0.02, 1.0, true, false},
              {200, 1.5, 0, 0.05, 1.0, true, true},      {500, 3.5, 50, 0.02, 1.0, true, false},
              {500, 1.0, 50, 0.2, 0.3, true, true},      {500, 1.0, 50, 0.05, 0.1, true, true},
              {500, 3.0, 50, 0.3, 0.5, true, true},      {20, 1.0, 200, 0.02, 1.0, true, false},
              {5, 1.0, 5000, 0.05, 1.0, false, false},   {10, 1.0, 10000, 0.05, 1.0, false, false},
              {1.0001, 1.0, 50, 0.02, 1.0, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "target " << r.target << " shift " << r.shift << " tau "
                                    << r.tau << " from " << r.from << " to " << r.to);
    const Best best = bestlambda(r.target, r.shift, r.tau, r.from, r.to);
    EXPECT_EQ(best.found, r.found);
    if (!best.found) continue;
    EXPECT_EQ(best.edge, r.edge);
    EXPECT_EQ(best.lambda, std::round(best.lambda * 1000.0) / 1000.0);
    EXPECT_GE(best.lambda, r.from);
    EXPECT_LE(best.lambda, r.to);
    const double shifts[] = {r.shift};
    const auto printed = [&](double lambda) {
      return design(lambda, r.target, shifts, r.tau).attau[0];
    };
    const Figures at = printed(best.lambda);
    EXPECT_TRUE(detects(at));
    std::printf("target %.0f shift %.2f tau %d: best lambda %.3f, delay %.6f as printed\n",
                r.target, r.shift, r.tau, best.lambda, at.mean);
    for (double next : {best.lambda - 0.001, best.lambda + 0.001}) {
      if (next >= r.from - 1e-9 && next <= r.to + 1e-9) {
        const Figures there = printed(next);
        if (detects(there)) {
          EXPECT_LE(at.mean, there.mean) << "lambda " << next;
        }
      }
    }
    const auto exact = [&](double lambda) {
      return runlength(Model{.lambda = lambda, .L = criticalL(lambda, r.target)}, r.shift, r.tau)
          .mean;
    };
    for (double next : {best.lambda - 0.01, best.lambda + 0.01}) {
      if (next >= r.from && next <= r.to) {
        EXPECT_LE(exact(best.lambda), exact(next)) << "lambda " << next;
      }
    }
  }
}

TEST(DesignProgram, TableHasAlignedColumnsAndTheBestOnARowOfItsOwn) {
  const Ran r = run({"--arl0", "500", "--shift", "1", "--lambda", "0.1,0.2,1"});
  ASSERT_EQ(r.status, DONE) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.lines.size(), 2u + 4u + 1u + 2u + 4u) << r.out;
  EXPECT_EQ(r.lines[1], " lambda       L     ARL0       SD    q10    q50    q90");
  EXPECT_EQ(r.lines[2].substr(0, 25), "  0.100  2.8239   500.04 ");
  EXPECT_EQ(words(r.lines[5])[0], "0.134");
  EXPECT_TRUE(r.lines[5].ends_with("  best for shift 1.000 after step 50")) << r.lines[5];
  EXPECT_EQ(r.lines[6], "");
  EXPECT_EQ(r.lines[7],
            "Shift 1.000: the delay of a detection after a change at step 50 | at step 0");
  // Every row has as many fields as its heading, whatever their values.
  const std::size_t heading = words(r.lines[8]).size();
  for (std::size_t i = 9; i < 13; ++i)
    EXPECT_EQ(words(r.lines[i]).size(), heading + (i == 12 ? 2 : 0)) << r.lines[i];
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(words(r.lines[i]).size(), 7u) << r.lines[i];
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
  EXPECT_EQ(none.lines[7].substr(0, 63),
            "  0.200  1.0496        -        -      -      -      - |   2.06");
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
      {{"--shift", "0", "--lambda", "0.1"},
       8 + 5 + 1,
       {"delay_tau50_delta0.000", "sd_tau50_delta0.000", "q10_tau50_delta0.000",
        "q50_tau50_delta0.000", "q90_tau50_delta0.000", "delay_tau0_delta0.000"}},
      {{"--shift", "0", "--tau", "0", "--lambda", "1"}, 8 + 1, {"delay_tau0_delta0.000"}},
      {{"--shift", "0.0001,0.0002", "--tau", "0", "--lambda", "1"},
       8 + 2 * 5,
       {"delay_tau0_delta0.0001", "sd_tau0_delta0.0001", "q10_tau0_delta0.0001",
        "q50_tau0_delta0.0001", "q90_tau0_delta0.0001", "delay_tau0_delta0.0002"}},
      {{"--shift", "1000,-1000", "--tau", "0", "--lambda", "1"},
       8 + 2 * 5,
       {"delay_tau0_delta1000.000", "sd_tau0_delta1000.000", "q10_tau0_delta1000.000",
        "q50_tau0_delta1000.000", "q90_tau0_delta1000.000", "delay_tau0_delta-1000.000"}},
      {{"--shift", "1e-400", "--lambda", "1"}, 8 + 5 + 1, {"delay_tau50_delta0.000"}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args{"--csv", "--arl0=500"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(args[3] + " " + args[4]);
    const Ran r = run(args);
    ASSERT_EQ(r.status, DONE) << r.err;
    const std::vector<std::string> names = split(r.lines[0], ',');
    ASSERT_EQ(names.size(), row.columns) << r.lines[0];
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
  EXPECT_EQ(split(shifts.lines[0], ',').size(), 8u + 2u * 5u);
}

TEST(DesignProgram, WithoutAShiftNoSearchAndNoBest) {
  const Ran r = run({"--arl0", "370", "--lambda", "1", "--csv"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "lambda,L,arl0,best,sd_tau0_delta0.000,q10_tau0_delta0.000,q50_tau0_delta0.000,"
            "q90_tau0_delta0.000");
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
      {"--shift", "1e-400"},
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

// The work designs() does, as runlengthwork counts it, against the
// estimate made before: within a factor of 2 for tables and searches of
// small and large lambdas and targets, with and without shifts, at change
// points from 0 to 10000. The time per unit of work on one machine is the
// estimate's one constant (see SECONDSPERUNIT in design.cpp).
TEST(EstimatedWork, IsWithinAFactorOfTwoOfTheWorkDone) {
  const std::vector<double> table = {0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1.0};
  const Request rows[] = {
      {.target = 500, .lambdas = table, .shifts = {1.0}},
      {.target = 500, .lambdas = {0.05, 0.3, 1.0}},
      {.target = 500, .lambdas = table, .shifts = {3.0, 1.0}},
      {.target = 500, .lambdas = {0.1}, .shifts = {0.5}, .from = 0.03},
      {.target = 20000, .lambdas = {0.03}},
      {.target = 5000, .lambdas = {0.1, 1.0}, .shifts = {1.0, 2.0}, .tau = 0, .from = 0.1},
      {.target = 5000, .lambdas = {0.1}, .shifts = {3.0}, .tau = 200, .from = 0.1, .to = 0.1},
      {.target = 50, .lambdas = {0.5}, .shifts = {1.0}, .tau = 10000, .from = 0.3},
      {.target = 2, .lambdas = {0.01, 0.1}, .shifts = {2.0}, .tau = 10, .from = 0.01, .to = 0.1},
  };
  for (const Request& q : rows) {
    SCOPED_TRACE(testing::Message() << "target " << q.target << " lambdas " << q.lambdas.size()
                                    << " shifts " << q.shifts.size() << " tau " << q.tau);
    double done = 0.0;
    designs(q, Hooks{.worked = [&](double units) { done += units; }});
    const double estimate = estimatedwork(q);
    std::printf("target %.0f, %zu lambdas, %zu shifts, tau %d: estimate / work done %.2f\n",
                q.target, q.lambdas.size(), q.shifts.size(), q.tau, estimate / done);
    EXPECT_LT(estimate, 2.0 * done);
    EXPECT_GT(estimate, 0.5 * done);
  }
}

// The best chart's row reuses what the search found: a listed lambda's row
// as it is, else the L the search found for it. The work of the whole is
// the work of its parts, and no more.
TEST(EstimatedWork, TheBestRowComputesNothingTwice) {
  for (const std::vector<double>& lambdas :
       {std::vector<double>{0.1, 0.134, 0.2}, std::vector<double>{0.1, 0.2}}) {
    SCOPED_TRACE(lambdas.size());
    const Request q{.target = 500, .lambdas = lambdas, .shifts = {1.0}, .from = 0.1, .to = 0.2};
    double whole = 0.0, parts = 0.0;
    const std::vector<Design> rows =
        designs(q, Hooks{.worked = [&](double units) { whole += units; }});
    const Worked count = [&](double units) { parts += units; };
    for (double lambda : lambdas) design(lambda, q.target, q.shifts, q.tau, count);
    const Best best = bestlambda(q.target, 1.0, q.tau, q.from, q.to, {}, count);
    ASSERT_TRUE(best.found);
    EXPECT_EQ(best.lambda, 0.134);
    EXPECT_EQ(rows.back().lambda, 0.134);
    EXPECT_TRUE(rows.back().best);
    if (lambdas.size() == 2) {
      const std::int32_t taus[] = {50, 0};
      parts += runlengthwork(Model{.lambda = 0.134, .L = rows.back().L}, 2, taus);
    }
    EXPECT_NEAR(whole, parts, 1e-9 * parts);
  }
}

// The work is told as it is done, in steps small beside the whole, so
// that a long design can show its progress every few seconds.
TEST(EstimatedWork, IsToldInSmallSteps) {
  const Request q{.target = 5000, .lambdas = {0.05}, .shifts = {1.0}, .from = 0.05, .to = 0.1};
  double done = 0.0, largest = 0.0;
  std::size_t told = 0;
  designs(q, Hooks{.worked = [&](double units) {
            done += units;
            largest = std::max(largest, units);
            ++told;
          }});
  EXPECT_GT(told, 100u);
  EXPECT_LT(largest, done / 50.0);
}

}  // namespace
}  // namespace ewma::design
