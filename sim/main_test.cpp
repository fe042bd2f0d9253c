// The built program as a user runs it: the answers on standard input, a
// scratch working directory, the result file named relative to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "testsupport/forcedrun.h"
#include "testsupport/process.h"

namespace ewma {
namespace {

Outcome runprogram(const TempDir& dir, const std::string& answers) {
  return run({programwords(EWMA_PROGRAM), answers, dir.path(), -1, false});
}

TEST(Program, ForcedRunWritesExactConsoleAndResultFile) {
  TempDir dir;
  const Outcome run = runprogram(dir, "1\n-1\nresult.txt\n");
  const ForcedRun want = forcedrun();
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
  const ForcedRun want = forcedrun("    1.000 -10.000", " 1.000******");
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
