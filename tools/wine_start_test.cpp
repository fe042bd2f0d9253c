#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testsupport/process.h"

namespace ewma {
namespace {

const std::string SCRIPT = EWMA_WINE_START;

// wine-start with a stand-in for wine that runs the shell commands it is
// given as the program: each start is counted, and a program may write the
// report that GTEST_OUTPUT asks for (a Windows path on Z:) as a test program
// of GoogleTest does at its end.
class WineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    writefile(wine_, "#!/bin/sh\necho start >>\"$WINEPREFIX/starts\"\nexec sh -c \"$1\"\n");
    ASSERT_EQ(chmod(wine_.c_str(), 0755), 0);
    ASSERT_EQ(shell("mkdir " + shquote(dir_.path() + "/tmp")).status, 0);
  }
  Outcome run(const std::string& program, const std::string& input = "") {
    return shell("TMPDIR=" + shquote(dir_.path() + "/tmp") + " WINEPREFIX=" + shquote(dir_.path()) +
                     " " + shquote(SCRIPT) + " " + shquote(wine_) + " " + shquote(program),
                 input);
  }
  int starts() const {
    const Outcome o = shell("cat " + shquote(dir_.path() + "/starts") + " 2>/dev/null | wc -l");
    return std::stoi(o.out);
  }
  TempDir dir_;
  std::string wine_ = dir_.path() + "/wine";
};

// Only status 1 without a report is wine's failure to start the program,
// met by one start more; a test program's failure, with its report, and
// every other status stand as they are, with the program's output and input.
TEST_F(WineStart, StartsAgainOnlyWhatWineFailedToStart) {
  const std::string report = "f=${GTEST_OUTPUT#xml:Z:}; echo '<testsuites/>' >\"$f\"; ";
  const struct {
    const char* what;
    std::string program;
    int status, starts;
    const char* out;
  } rows[] = {
      {"a program that runs", "cat; " + report + "exit 0", 0, 1, "answers\n"},
      {"a test program whose tests fail", "cat; " + report + "exit 1", 1, 1, "answers\n"},
      {"a program that crashes", "exit 5", 5, 1, ""},
      {"a program that ends with 16", "cat; exit 16", 16, 1, "answers\n"},
      // The first start fails, the second runs.
      {"wine failing to start it once",
       "[ -e \"$WINEPREFIX/failed\" ] || { : >\"$WINEPREFIX/failed\"; exit 1; }; cat; exit 0", 0, 2,
       "answers\n"},
      {"wine failing to start it twice", "exit 1", 1, 2, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    shell("rm -f " + shquote(dir_.path()) + "/starts " + shquote(dir_.path()) + "/failed " +
          shquote(dir_.path()) + "/wine-start.log");
    const Outcome o = run(r.program, "answers\n");
    EXPECT_EQ(o.status, r.status) << o.err;
    EXPECT_EQ(o.out, r.out);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(starts(), r.starts);
    EXPECT_EQ(shell("test -s " + shquote(dir_.path() + "/wine-start.log")).status == 0,
              r.starts == 2);
  }
  // No report is left behind.
  EXPECT_EQ(shell("ls -A " + shquote(dir_.path() + "/tmp")).out, "");
}

}  // namespace
}  // namespace ewma
