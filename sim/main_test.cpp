// The built program as a user runs it: the answers on standard input, a
// scratch working directory, the result file named relative to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/testshell.h"

namespace ewma {
namespace {

Outcome runprogram(const TempDir& dir, const std::string& answers) {
  return shell("cd " + shquote(dir.path()) + " && " + shprogram(EWMA_PROGRAM), answers);
}

struct Expected {
  std::string console;
  std::string result;
};

// The output forced by lambda = 1 with a negative L: the statistic is the
// observation and the limit L at every step, so every trial signals at
// step 1, a detection with delay 1 at change point 0 and a false alarm at 25
// and 50, whatever the random numbers. Written with printf, apart from the
// program's own field code. `parm` and `fileparm` are the lambda and L
// fields of the two layouts.
Expected forcedrun(const std::string& parm, const std::string& fileparm) {
  Expected e;
  e.console = "Enter lambda  :  \nEnter L :  \nEnter output file name :  \n";
  e.console += "EWMA with lambda, L =" + parm + "\n";
  e.result = " \r\n";
  char cell[64];
  for (int k = 0; k <= 20; ++k) {
    for (int tau : {0, 25, 50}) {
      const double delta = k * 0.125;
      const double ndetect = tau == 0 ? 25000 : 0;
      const int nfalse = tau == 0 ? 0 : 25000;
      const double arl = tau == 0 ? 1 : 0;
      std::snprintf(cell, sizeof cell, "%5d%6.3f%7.0f.%6d%9.2f", tau, delta, ndetect, nfalse, arl);
      e.console += std::string("tau, delta, count, ARL") + cell + "\n";
      std::snprintf(cell, sizeof cell, "%4d%6.3f%7.0f.%6d%8.2f", tau, delta, ndetect, nfalse, arl);
      e.result += " lambda, L, tau, delta, count, ARL" + fileparm + cell + "\r\n";
    }
  }
  return e;
}

TEST(Program, ForcedRunWritesExactConsoleAndResultFile) {
  TempDir dir;
  const Outcome run = runprogram(dir, "1\n-1\nresult.txt\n");
  const Expected want = forcedrun("    1.000  -1.000", " 1.000-1.000");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, want.console);
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "/result.txt"));
  EXPECT_EQ(readfile(dir.path() + "/result.txt"), want.result);
}

TEST(Program, InvalidCharacterWarnsOnStandardErrorOnlyAndExitsFour) {
  // "-1x" reads as -10: the x is taken as the digit 0. -10 has no room in
  // the file's 6-column L field and shows as asterisks there.
  TempDir dir;
  const Outcome run = runprogram(dir, "1\n-1x\nresult.txt\n");
  const Expected want = forcedrun("    1.000 -10.000", " 1.000******");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, want.console);
  EXPECT_EQ(readfile(dir.path() + "/result.txt"), want.result);
  const std::string warning = "ewma-arl: warning: ";
  const std::string then = "ewma-arl: a standard correction was applied; execution continues\n";
  EXPECT_EQ(run.err.compare(0, warning.size(), warning), 0) << run.err;
  ASSERT_GE(run.err.size(), then.size());
  EXPECT_EQ(run.err.substr(run.err.size() - then.size()), then) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

TEST(Program, ExitStatusTellsHowTheRunEnded) {
  struct Row {
    const char* answers;
    int status;
    const char* lastreport;  // the last line on standard error
    bool hasresult;
    int consolelines;
  };
  const Row rows[] = {
      // Too large: the largest double with its sign, and the run goes on.
      {"1\n-1e400\nresult.txt\n", 8, "ewma-arl: execution continues\n", true, 67},
      // End of input at the L prompt: the run ends before any file is made.
      {"0.1\n", 16, "ewma-arl: execution ends\n", false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answers);
    TempDir dir;
    const Outcome run = runprogram(dir, row.answers);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), row.consolelines) << run.out;
    EXPECT_EQ(run.out.find("ewma-arl:"), std::string::npos) << "a report on standard output";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(run.err.compare(0, 16, "ewma-arl: error:"), 0) << run.err;
    const std::string last = row.lastreport;
    ASSERT_GE(run.err.size(), last.size());
    EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
    EXPECT_EQ(std::filesystem::exists(dir.path() + "/result.txt"), row.hasresult);
  }
}

}  // namespace
}  // namespace ewma
