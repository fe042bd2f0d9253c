#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tools/forcedrun.h"
#include "tools/testshell.h"

namespace ewma {
namespace {

TEST(Install, InstalledProgramAndPageWork) {
  TempDir prefix;
  const Outcome install = shell(shquote(EWMA_CMAKE) + " --install " + shquote(EWMA_BUILD_DIR) +
                                " --prefix " + shquote(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  EXPECT_EQ(readfile(prefix.path() + "/share/man/man1/ewma-arl.1"), readfile(EWMA_MANPAGE));
  const std::string program = prefix.path() + "/bin/ewma-arl";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not an executable";

  const std::string resultfile = prefix.path() + "/r.txt";
  const Outcome run = shell(shquote(program), "1\n-1\n" + resultfile + "\n");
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
}

}  // namespace
}  // namespace ewma
