// The design in-process: the L found against the target with doubled
// nodes and against the Shewhart chart's closed form, the best lambda
// against its neighbours, and the program's table, CSV and refusals.
#include "design/design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// P(|N(0, 1)| > L) = erfc(L / sqrt 2), and its inverse by bisection.
double twosided(double L) { return std::erfc(L / std::sqrt(2.0)); }
double shewhart(double arl) {
  double lo = 0.0, hi = 10.0;
  for (int i = 0; i < 200; ++i) {
    // twosided falls as L grows, so a value above 1/arl means that mid is too small and lo moves
    // up. For arl 370.4 the goal is about 0.0027: mid 5 is far below it and hi becomes 5, then mid
    // 2.5 gives about 0.0124 and lo becomes 2.5.
    const double mid = 0.5 * (lo + hi);
    (twosided(mid) > 1.0 / arl ? lo : hi) = mid;
  }
  // 200 halvings of a width of 10 go far past the precision of a double, so no convergence test is
  // needed.
  return 0.5 * (lo + hi);
}

TEST(CriticalL, GivesTheTargetToOnePartInAMillionWithDoubledNodes) {
  for (double lambda : {0.05, 0.1, 0.25, 0.5, 1.0}) {
    for (double target : {50.0, 500.0, 5000.0}) {
      SCOPED_TRACE(testing::Message() << "lambda " << lambda << " target " << target);
      const double L = criticalL(lambda, target);
      // Twice the usual number of nodes for this very chart gives a finer computation than the
      // default one checked below.
      const int doubled = 2 * nodesfor(Model{.lambda = lambda, .L = L});
      // The looser bound leaves room for the difference between the two node counts: 0.0005 at
      // target 500, against 0.0000005 for the default nodes on the next line, which tests how far
      // the search converged.
      EXPECT_NEAR(arl0(lambda, L, doubled), target, 1e-6 * target);
      EXPECT_NEAR(arl0(lambda, L), target, 1e-9 * target);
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
    // Rounding a value that already has 4 decimals must change nothing, hence the exact
    // comparison.
    EXPECT_EQ(d.L, std::round(d.L * 1e4) / 1e4);
    // p comes from the typed L and not from the target, since the figures of the design belong to
    // the rounded limit.
    const double p = twosided(d.L);
    EXPECT_NEAR(d.incontrol.mean, 1.0 / p, 1e-9 / p);
    EXPECT_NEAR(d.incontrol.sd, std::sqrt(1.0 - p) / p, 1e-8 / p);
    const std::int32_t q[] = {d.incontrol.q10, d.incontrol.q50, d.incontrol.q90};
    for (int k = 0; k < 3; ++k) {
      // The quantile is the smallest n with 1 - (1 - p)^n >= q, that is log(1 - q) / log(1 - p)
      // rounded up. With p = 0.002 and q = 0.5 this is 346.2, so 347. log1p keeps its digits when
      // p is small.
      const double steps = std::log1p(-QUANTILES[k]) / std::log1p(-p);
      EXPECT_EQ(q[k], static_cast<std::int32_t>(std::ceil(steps))) << QUANTILES[k];
    }
    // Memoryless: the delay after step 50 is that from the start.
    EXPECT_NEAR(d.attau[0].mean, d.atzero[0].mean, 1e-9 * d.atzero[0].mean);
  }
}

// The delay at the reported lambda, on the full nodes, is no larger than at
// lambda -+ 0.01 (where those lie in the range searched).
TEST(BestLambda, IsNoSlowerThanItsNeighbours) {
  const struct {
    double target, shift;
    std::int32_t tau;
    double from, to;
  } rows[] = {{500, 1.0, 50, 0.02, 1.0},
              {500, 2.0, 50, 0.02, 1.0},
              {200, 1.5, 0, 0.05, 1.0},
              {500, 3.5, 50, 0.02, 1.0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "target " << r.target << " shift " << r.shift << " tau " << r.tau);
    const double best = bestlambda(r.target, r.shift, r.tau, r.from, r.to);
    EXPECT_EQ(best, std::round(best * 1000.0) / 1000.0);
    // L is found anew for each lambda, so the charts compared share the same in-control ARL and
    // differ only in how fast they detect the shift.
    const auto delay = [&](double lambda) {
      return runlength(Model{.lambda = lambda, .L = criticalL(lambda, r.target)}, r.shift, r.tau)
          .mean;
    };
    const double at = delay(best);
    std::printf("target %.0f shift %.2f tau %d: best lambda %.3f, delay %.6f\n", r.target, r.shift,
                r.tau, best, at);
    for (double next : {best - 0.01, best + 0.01}) {
      // A neighbour outside the range was not open to the search, and above 1 it would not be a
      // valid lambda either: a best of 1.0 is compared with 0.99 alone.
      if (next >= r.from && next <= r.to) {
        EXPECT_LE(at, delay(next)) << "lambda " << next;
      }
    }
  }
}

TEST(DesignProgram, TableHasAlignedColumnsAndTheBestOnARowOfItsOwn) {
  const Ran r = run({"--arl0", "500", "--shift", "1", "--lambda", "0.1,0.2,1"});
  ASSERT_EQ(r.status, DONE) << r.err;
  EXPECT_EQ(r.err, "");
  // Two heading lines, four rows (three lambdas and the best), a blank line, two heading lines for
  // the shift and the four rows again: 13 lines, indices 0 to 12.
  ASSERT_EQ(r.lines.size(), 2u + 4u + 1u + 2u + 4u) << r.out;
  EXPECT_EQ(r.lines[1], " lambda       L     ARL0       SD    q10    q50    q90");
  // The ARL is 500.04 and not 500 because it is computed for L after rounding to 4 decimals.
  EXPECT_EQ(r.lines[2].substr(0, 25), "  0.100  2.8239   500.04 ");
  // The best lambda comes after the listed ones and is not sorted among them: 0.135 follows 1.
  EXPECT_EQ(words(r.lines[5])[0], "0.135");
  EXPECT_TRUE(r.lines[5].ends_with("  best for shift 1.000 after step 50")) << r.lines[5];
  EXPECT_EQ(r.lines[6], "");
  EXPECT_EQ(r.lines[7],
            "Shift 1.000: the delay of a detection after a change at step 50 | at step 0");
  // Every row has as many fields as its heading, whatever their values.
  const std::size_t heading = words(r.lines[8]).size();
  // The last row ends in "<- best", which words() counts as two more fields.
  for (std::size_t i = 9; i < 13; ++i)
    EXPECT_EQ(words(r.lines[i]).size(), heading + (i == 12 ? 2 : 0)) << r.lines[i];
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(words(r.lines[i]).size(), 7u) << r.lines[i];
  EXPECT_TRUE(r.lines[12].ends_with("  <- best"));
}

TEST(DesignProgram, CsvNamesItsColumnsAndFlagsTheBestRow) {
  // The value of --arl0 is joined by "=" here, while the other options take theirs from the next
  // argument; both forms must be read.
  const Ran r =
      run({"--csv", "--arl0=500", "--shift", "1,2", "--tau", "25", "--lambda", "0.1:0.3:0.1"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 1u + 3u + 1u) << r.out;
  const std::vector<std::string> names = split(r.lines[0], ',');
  // Eight leading columns, then five figures for each of two shifts at each of two change points
  // (25 and 0), 28 in all. The blocks start at 8, 13, 18 and 23, with the change point varying
  // faster than the shift.
  ASSERT_EQ(names.size(), 8u + 2u * 2u * 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"lambda", "L", "arl0", "best", "sd_tau0_delta0.000"}));
  EXPECT_EQ(names[8], "delay_tau25_delta1.000");
  EXPECT_EQ(names[9], "sd_tau25_delta1.000");
  EXPECT_EQ(names[11], "q50_tau25_delta1.000");
  EXPECT_EQ(names[13], "delay_tau0_delta1.000");
  EXPECT_EQ(names[18], "delay_tau25_delta2.000");
  // A set drops duplicates, so equal sizes mean that no two columns share a name.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  std::vector<std::string> lambdas;
  for (std::size_t i = 1; i < r.lines.size(); ++i) {
    const std::vector<std::string> f = split(r.lines[i], ',');
    ASSERT_EQ(f.size(), names.size()) << r.lines[i];
    lambdas.push_back(f[0]);
    // Only the last row, the one found by the search, carries the flag.
    EXPECT_EQ(f[3], i + 1 == r.lines.size() ? "1" : "0");
    // The tolerance covers the effect of rounding L on the ARL.
    EXPECT_NEAR(std::stod(f[2]), 500.0, 0.2);
  }
  EXPECT_EQ(lambdas[0], "0.100");
  EXPECT_EQ(lambdas[1], "0.200");
  EXPECT_EQ(lambdas[2], "0.300");
  // The search spans the list's range.
  const double best = std::stod(lambdas[3]);
  EXPECT_GE(best, 0.1);
  EXPECT_LE(best, 0.3);
}

TEST(DesignProgram, RangesGiveTheValuesAsTyped) {
  const Ran r = run({"--arl0", "100", "--lambda", "0.05:0.3:0.05", "--csv"});
  ASSERT_EQ(r.status, DONE) << r.err;
  std::vector<std::string> lambdas;
  // Starts at 1 to skip the heading. Without a shift there is no row for a best lambda, so the
  // rows are exactly the lambdas of the range, its upper end included.
  for (std::size_t i = 1; i < r.lines.size(); ++i) lambdas.push_back(split(r.lines[i], ',')[0]);
  EXPECT_EQ(lambdas,
            (std::vector<std::string>{"0.050", "0.100", "0.150", "0.200", "0.250", "0.300"}));
  // FROM:TO: the default lambdas within, and both ends.
  const Ran within = run({"--arl0", "100", "--lambda", "0.12:0.3", "--csv"});
  ASSERT_EQ(within.status, DONE) << within.err;
  lambdas.clear();
  for (std::size_t i = 1; i < within.lines.size(); ++i)
    lambdas.push_back(split(within.lines[i], ',')[0]);
  EXPECT_EQ(lambdas, (std::vector<std::string>{"0.120", "0.150", "0.200", "0.250", "0.300"}));
}

TEST(DesignProgram, WithoutAShiftNoSearchAndNoBest) {
  const Ran r = run({"--arl0", "370", "--lambda", "1", "--csv"});
  ASSERT_EQ(r.status, DONE) << r.err;
  ASSERT_EQ(r.lines.size(), 2u);
  // The best column stays even when nothing is searched, so the first eight columns are the same
  // with and without shifts.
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

// One line naming the problem, nothing on standard output, status 2.
TEST(DesignProgram, RefusesWhatItCannotDesignInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* names;
  } rows[] = {
      {{}, "--arl0 A is required"},
      {{"--arl0", "1"},
       "--arl0 1: the target in-control ARL must be a finite number greater than 1"},
      {{"--arl0", "0.5"}, "greater than 1"},
      {{"--arl0", "inf"}, "--arl0 inf: the target"},
      {{"--arl0", "nan"}, "--arl0 nan: the target"},
      {{"--arl0", "abc"}, "--arl0 abc: the target"},
      {{"--arl0", "30000"}, "above 20000"},
      {{"--arl0", "500", "--lambda", "0"}, "--lambda 0: lambda must lie in 0 < lambda <= 1"},
      {{"--arl0", "500", "--lambda", "1.5"}, "--lambda 1.5: lambda must lie in 0 < lambda <= 1"},
      {{"--arl0", "500", "--lambda", "0.1,-0.2"}, "lambda must lie in 0 < lambda <= 1"},
      {{"--arl0", "500", "--lambda", "nan"}, "lambda must lie in 0 < lambda <= 1"},
      {{"--arl0", "500", "--lambda", "0.5:0.1"}, "FROM is above TO"},
      {{"--arl0", "500", "--lambda", "0.1:0.5:0"}, "STEP must be positive"},
      {{"--arl0", "500", "--lambda", "0.1,x"}, "\"x\" is not a number"},
      {{"--arl0", "500", "--shift", "inf"}, "--shift inf: the shift must be finite"},
      {{"--arl0", "500", "--shift", "1,nan"}, "the shift must be finite"},
      {{"--arl0", "500", "--tau", "-1"}, "--tau -1: the change point must be a whole number"},
      {{"--arl0", "500", "--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--arl0", "500", "extra"}, "unexpected argument \"extra\""},
      {{"--arl0"}, "--arl0 needs a value"},
      {{"--arl0", "500", "--max-seconds", "0"}, "--max-seconds 0: must be a positive number"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.names);
    const Ran r = run(row.args);
    EXPECT_EQ(r.status, UNUSABLE);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("ewma-arl-design: ")) << r.err;
    // Each row gives only a part of the message, enough to show which argument was refused and
    // why.
    EXPECT_NE(r.err.find(row.names), std::string::npos) << r.err;
    // The first newline must be the last character, which means exactly one line. An empty message
    // would pass this comparison, as both sides would be npos; the starts_with check above rules
    // that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// The cost is known before the work starts: past the bound the design is
// refused at once, saying how long it would take and how to ask for it.
TEST(DesignProgram, RefusesPastTheBoundWithTheWayToAskForIt) {
  const Ran r = run({"--arl0", "500", "--lambda", "0.0001"});
  EXPECT_EQ(r.status, UNUSABLE);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("this design would take about "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; give --max-seconds "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // This only estimates and computes no design, so small lambdas cost the test nothing.
  const double small = estimatedseconds(500, std::vector<double>{0.1}, 1, 50, false, 0.1, 0.1);
  const double large = estimatedseconds(500, std::vector<double>{0.01}, 1, 50, false, 0.01, 0.01);
  // A lambda ten times smaller must be rated at more than twenty times the work, so the estimate
  // has to grow faster than 1/lambda.
  EXPECT_GT(large, 20 * small);
}

}  // namespace
}  // namespace ewma::design
