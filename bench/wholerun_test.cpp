// The whole-run harness against the straightforward form: the same 63
// lines, to the last digit, in every form this processor runs.
#include "bench/wholerun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "grid/grid.h"
#include "rng/formtest.h"
#include "testsupport/reference.h"

namespace ewma {
namespace {

// The expected text uses the same format string as wholerun, while tau and delta come from the
// cell's index instead of nested loops, so a change in wholerun's loop order shows up as a
// mismatch.
std::string referencelines(double lambda, double L, std::int32_t s1, std::int32_t s2) {
  const reference::Grid grid = reference::rungrid(lambda, L, s1, s2);
  std::string lines;
  for (int cell = 0; cell < NCELL; ++cell) {
    const reference::Tally& t = grid.cells[static_cast<std::size_t>(cell)];
    char line[160];
    std::snprintf(line, sizeof line, "%d %.17g %.17g %d %.17g\n", static_cast<int>(celltau(cell)),
                  celldelta(cell), t.ndetect, static_cast<int>(t.nfalse), t.arl);
    lines += line;
  }
  return lines;
}

using WholeRunAtForm = AtForm;
// The alias gives these tests a suite name of their own, since the test macros take the name from
// this word.
INSTANTIATE_TEST_SUITE_P(Forms, WholeRunAtForm, everyform(), formparam);

// Charts whose trials are short, so that the straightforward form keeps up.
TEST_P(WholeRunAtForm, LinesAreTheStraightforwardForms) {
  // Each chart is held twice, as the words wholerun parses and as the numbers the reference takes.
  // The two must denote the same double, or the lines differ in their last digits.
  struct Case {
    const char *lambda, *L;
    double lambdaval, Lval;
    std::int32_t s1, s2;
  };
  const Case cases[] = {{"1", "1", 1.0, 1.0, 1802, 9373}, {"0.3", "1.5", 0.3, 1.5, 12345, 678}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    std::ostringstream out, err;
    const int status = bench::wholerun(
        {GetParam()->name, c.lambda, c.L, std::to_string(c.s1), std::to_string(c.s2)}, out, err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), std::string("ewma-arl-run: form ") + GetParam()->name + "\n");
    EXPECT_EQ(out.str(), referencelines(c.lambdaval, c.Lval, c.s1, c.s2));
  }
}

TEST(WholeRun, FormNotRunHereIsRefusedNamingTheOnesThatAre) {
  // On a processor that runs all forms this loop checks nothing, and the unknown name below is
  // what tests the refusal.
  for (const forms::Form* f : forms::table()) {
    if (forms::supported(*f)) continue;
    std::ostringstream out, err;
    EXPECT_EQ(bench::wholerun({f->name, "1", "1", "1", "1"}, out, err), 2);
    EXPECT_EQ(err.str(), std::string("ewma-arl-run: this processor lacks ") + f->name +
                             "; it runs: " + forms::supportednames() + "\n");
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(bench::wholerun({"sse9", "1", "1", "1", "1"}, out, err), 2);
  EXPECT_EQ(err.str(),
            "ewma-arl-run: no form named sse9; it runs: " + forms::supportednames() + "\n");
  EXPECT_NE(forms::supportednames().find(forms::cpuform().name), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

TEST(WholeRun, WrongWordsAreRefused) {
  // A name from the table keeps the first word good, so each row with five words has just one
  // wrong word: not a number, a fraction for a seed, a seed beyond 32 bits, or an empty word.
  const std::string base = forms::table().back()->name;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {base, "1", "1", "1"},
                                             {base, "x", "1", "1", "1"},
                                             {base, "1", "1", "1", "2.5"},
                                             {base, "1", "1", "99999999999", "1"},
                                             {base, "1", "", "1", "1"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(bench::wholerun(args, out, err), 2);
    EXPECT_EQ(err.str(), "usage: ewma-arl-run FORM LAMBDA L SEED1 SEED2\n");
  }
}

}  // namespace
}  // namespace ewma
