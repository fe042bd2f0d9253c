// The built design program run as a process, its standard output a pipe
// whose reader has gone, as in `ewma-arl-design --arl0 500 | head -1` once
// head has ended: the program meets the signal of such a write (at its
// default here) as a failed write, says so and ends with status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace ewma {
namespace {

TEST(DesignProgram, OutputWithNoReaderIsAFailedWriteNotASignal) {
  const std::vector<std::string> rows[] = {
      {"--arl0", "500", "--lambda", "1"},
      {"--csv", "--arl0", "500", "--lambda", "1"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.front());
    expectfailedwrite(EWMA_DESIGN_PROGRAM, args, "",
                      "ewma-arl-design: cannot write the table to standard output\n");
  }
}

}  // namespace
}  // namespace ewma
