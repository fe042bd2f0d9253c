#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/forcedrun.h"
#include "testsupport/process.h"

namespace ewma {
namespace {

TEST(Install, InstalledProgramsAndPagesWork) {
  TempDir prefix;
  const Outcome install = shell(shquote(EWMA_CMAKE) + " --install " + shquote(EWMA_BUILD_DIR) +
                                " --prefix " + shquote(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  // Exactly the four programs and their pages.
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(prefix.path()))
    if (!e.is_directory()) files.push_back(e.path().lexically_relative(prefix.path()).string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"bin/ewma-arl", "bin/ewma-arl-check", "bin/ewma-arl-design",
                                      "bin/ewma-chart", "share/man/man1/ewma-arl-check.1",
                                      "share/man/man1/ewma-arl-design.1",
                                      "share/man/man1/ewma-arl.1", "share/man/man1/ewma-chart.1"}));

  EXPECT_EQ(readfile(prefix.path() + "/share/man/man1/ewma-arl.1"), readfile(EWMA_MANPAGE));
  EXPECT_EQ(readfile(prefix.path() + "/share/man/man1/ewma-arl-check.1"),
            readfile(EWMA_CHECK_MANPAGE));
  EXPECT_EQ(readfile(prefix.path() + "/share/man/man1/ewma-arl-design.1"),
            readfile(EWMA_DESIGN_MANPAGE));
  EXPECT_EQ(readfile(prefix.path() + "/share/man/man1/ewma-chart.1"), readfile(EWMA_CHART_MANPAGE));
  const std::string program = prefix.path() + "/bin/ewma-arl";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not an executable";

  const std::string resultfile = prefix.path() + "/r.txt";
  const Outcome run = shell(shprogram(program), "1\n-1\n" + resultfile + "\n");
  const ForcedRun want = forcedrun();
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

  // The installed check: the forced run's chart is outside its computation,
  // the usual chart is not.
  const std::string checker = prefix.path() + "/bin/ewma-arl-check";
  const Outcome forced = shell(shprogram(checker) + " " + shquote(resultfile));
  EXPECT_EQ(forced.status, 2);
  EXPECT_EQ(forced.out, "");
  EXPECT_EQ(forced.err, "ewma-arl-check: " + resultfile +
                            ": lambda 1, L -1: the computed run lengths need 0 < lambda "
                            "<= 1 and a positive, finite L\n");
  const Outcome usual = shell(shprogram(checker) + " --computed 0.1 2.814");
  EXPECT_EQ(usual.status, 0);
  EXPECT_EQ(usual.err, "");
  EXPECT_NE(
      usual.out.find("\n   0  0.000       0.0    486.43    3.1071    491.27      47     336    "
                     "1126\n"),
      std::string::npos);

  // The installed design: the Shewhart chart's L for an ARL of 370, and a
  // refusal in one line with status 2.
  const std::string designer = prefix.path() + "/bin/ewma-arl-design";
  const Outcome shewhart = shell(shprogram(designer) + " --arl0 370 --lambda 1 --csv");
  EXPECT_EQ(shewhart.status, 0);
  EXPECT_EQ(shewhart.err, "");
  EXPECT_NE(shewhart.out.find("\n1.000,2.9997,370."), std::string::npos) << shewhart.out;
  const Outcome refused = shell(shprogram(designer) + " --arl0 1");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "ewma-arl-design: --arl0 1: the target in-control ARL must be a number from 1.0001 "
            "to 20000 (see ewma-arl-design --help)\n");

  // The installed chart: a Shewhart chart's signal in its status, and a
  // refusal in one line with status 2.
  const std::string chart = prefix.path() + "/bin/ewma-chart";
  const Outcome charted =
      shell(shprogram(chart) + " --lambda 1 --L 3 --mean 0 --sd 1 --csv -", "x\n1\n4\n");
  EXPECT_EQ(charted.status, 1);
  EXPECT_EQ(charted.err, "");
  EXPECT_EQ(charted.out,
            "point,phase,step,value,statistic,lower,upper,signal\n1,II,1,1,1,-3,3,0\n"
            "2,II,2,4,4,-3,3,1\n");
  const Outcome short1 = shell(shprogram(chart) + " --phase1 2 -", "1\n");
  EXPECT_EQ(short1.status, 2);
  EXPECT_EQ(short1.err, "ewma-chart: standard input: 1 individual, fewer than the 2 of Phase I\n");
}

}  // namespace
}  // namespace ewma
