// The harness says how a program ended, and says so when it never ran.
#include "testsupport/process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>

namespace ewma {
namespace {

// In each script $$ is the shell's own process id, so the shell ends itself by the signal and
// leaves no exit status: -1 stands beside each signal, 0 beside the plain exit.
TEST(Process, TellsHowTheProgramEnded) {
  struct Row {
    const char* script;
    int status;
    int signal;
  };
  const Row rows[] = {
      {"exit 3", 3, 0},
      {"kill -TERM $$", -1, SIGTERM},
      // Left at their defaults whatever the tests were started with.
      {"kill -PIPE $$", -1, SIGPIPE},
      {"kill -XFSZ $$", -1, SIGXFSZ},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    const Outcome o = shell(row.script);
    EXPECT_EQ(o.failure, "");
    EXPECT_EQ(o.status, row.status);
    EXPECT_EQ(o.signal, row.signal);
  }
}

// The limit holds for every file the program writes, its output too.
TEST(Process, GivesTheInputWorkingDirectoryAndFileSizeLimit) {
  TempDir dir;
  // The limit is 5 bytes: cat's 3 bytes of output fit, while the 8 bytes for f are cut to 12345.
  // With XFSZ ignored the write over the limit fails instead of killing the shell, hence signal 0.
  const Outcome o = run(
      {{"/bin/sh", "-c", "trap '' XFSZ; cat; printf 12345678 >f"}, "abc", dir.path(), 5, false});
  EXPECT_EQ(o.failure, "");
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.out, "abc");
  EXPECT_EQ(readfile(dir.path() + "/f"), "12345");
}

TEST(Process, GivesAnInputFileAnAddressSpaceLimitAndAnOutputWithoutReader) {
  TempDir dir;
  writefile(dir.path() + "/f", "from the file");
  Command limited{{"/bin/sh", "-c", "cat; ulimit -v >&2"}, "not this", "", -1, false};
  limited.inputfile = dir.path() + "/f";
  // 64 << 20 is 67108864 bytes, which ulimit -v reports as 65536.
  limited.addressspace = std::int64_t{64} << 20;
  const Outcome o = run(limited);
  EXPECT_EQ(o.failure, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "from the file");
  EXPECT_EQ(o.err, "65536\n");  // in KiB

  // With PIPE ignored, writing to the readerless pipe makes echo fail rather than end the shell,
  // and the second echo reports it. The shell may put a message of its own before that, so only
  // the end of standard error is compared.
  Command unread{{"/bin/sh", "-c", "trap '' PIPE; echo x || echo none >&2"}, "", "", -1, true};
  unread.noreader = true;
  Process p(unread);
  const Outcome u = p.wait();
  EXPECT_EQ(u.failure, "");
  EXPECT_EQ(u.signal, 0);
  EXPECT_EQ(u.out, "");
  EXPECT_TRUE(u.err.ends_with("none\n")) << u.err;
}

TEST(Process, ProgramThatCannotStartIsSaidToBeSo) {
  Outcome o;
  // run itself reports a test failure when the program cannot start; the macro expects that
  // failure, which would otherwise fail this test.
  EXPECT_NONFATAL_FAILURE(o = run({{"/nonexistent/program"}, "", "", -1, false}),
                          "cannot start /nonexistent/program");
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.failure.rfind("cannot start /nonexistent/program: ", 0), 0u) << o.failure;
}

}  // namespace
}  // namespace ewma
