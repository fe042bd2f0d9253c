// The built check run as a process, its standard output a pipe whose
// reader has gone, as in `ewma-arl-check --csv FILE | head -1` once head
// has ended: the check meets the signal of such a write (at its default
// here) as a failed write, says so and ends with status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace ewma {
namespace {

TEST(CheckProgram, OutputWithNoReaderIsAFailedWriteNotASignal) {
  const std::string file = EWMA_RESULTFILE;
  const std::vector<std::string> rows[] = {
      {"--csv", file},
      {file},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.front());
    Command command{programwords(EWMA_CHECK_PROGRAM, args), "", "", -1, true};
    command.noreader = true;
    Process p(command);
    const Outcome o = p.wait();
    ASSERT_EQ(o.failure, "");
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "ewma-arl-check: cannot write the table to standard output\n");
  }
}

}  // namespace
}  // namespace ewma
