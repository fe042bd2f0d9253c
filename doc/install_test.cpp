#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/testshell.h"

namespace ewma {
namespace {

// The whole grid with the result the answers 1 and -1 force: with lambda = 1
// the statistic is the observation and the limit is L = -1 at every step, so
// every trial signals at step 1. That is a detection with delay 1 when the
// change point is 0 and a false alarm otherwise, whatever the random numbers.
// Built with printf, apart from the program's own field code.
struct Expected {
  std::string console;
  std::string result;
};

Expected forcedrun() {
  Expected e;
  e.console =
      "Enter lambda  :  \nEnter L :  \nEnter output file name :  \n"
      "EWMA with lambda, L =    1.000  -1.000\n";
  e.result = " \r\n";
  char cell[100];
  for (int k = 0; k <= 20; ++k) {
    for (int tau : {0, 25, 50}) {
      const double delta = k * 0.125;
      const bool at0 = tau == 0;
      std::snprintf(cell, sizeof cell, "%5d%6.3f%s%s%9.2f", tau, delta,
                    at0 ? "  25000." : "      0.", at0 ? "     0" : " 25000", at0 ? 1.0 : 0.0);
      e.console += std::string("tau, delta, count, ARL") + cell + "\n";
      std::snprintf(cell, sizeof cell, "%4d%6.3f%s%s%8.2f", tau, delta,
                    at0 ? "  25000." : "      0.", at0 ? "     0" : " 25000", at0 ? 1.0 : 0.0);
      e.result += std::string(" lambda, L, tau, delta, count, ARL 1.000-1.000") + cell + "\r\n";
    }
  }
  return e;
}

TEST(Install, InstalledProgramAndPageWork) {
  TempDir prefix;
  const Outcome install = shell(shquote(EWMA_CMAKE) + " --install " + shquote(EWMA_BUILD_DIR) +
                                " --prefix " + shquote(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  EXPECT_EQ(readfile(prefix.path() + "/share/man/man1/ewma-arl.1"), readfile(EWMA_MANPAGE));
  const std::string program = prefix.path() + "/bin/ewma-arl";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not an executable";

  const std::string resultfile = prefix.path() + "/r.txt";
  const Outcome run = shell(shprogram(program), "1\n-1\n" + resultfile + "\n");
  const Expected want = forcedrun();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, want.console);
  ASSERT_EQ(access(resultfile.c_str(), F_OK), 0) << "no result file";
  const std::string result = readfile(resultfile);
  std::size_t lines = 0, crlf = 0;
  for (std::size_t i = 0; i < result.size(); ++i) {
    lines += result[i] == '\n';
    crlf += result[i] == '\n' && i > 0 && result[i - 1] == '\r';
  }
  EXPECT_EQ(lines, 64u);
  EXPECT_EQ(crlf, lines) << "a line does not end in CR LF";
  EXPECT_EQ(result, want.result);
}

}  // namespace
}  // namespace ewma
