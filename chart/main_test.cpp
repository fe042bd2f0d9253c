// The built chart program run as a process, its standard output a pipe
// whose reader has gone, as in `ewma-chart ... | head -1` once head has
// ended: the program meets the signal of such a write (at its default here)
// as a failed write, says so and ends with status 2, not reading on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace ewma {
namespace {

TEST(ChartProgram, OutputWithNoReaderIsAFailedWriteNotASignal) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += std::to_string(i % 7) + "\n";
  const std::vector<std::string> rows[] = {
      {"--lambda", "0.1", "--L", "2.7", "--phase1", "10", "-"},
      {"--csv", "--lambda", "0.1", "--L", "2.7", "--phase1", "10", "-"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.front());
    expectfailedwrite(EWMA_CHART_PROGRAM, args, data,
                      "ewma-chart: cannot write the table to standard output\n");
  }
}

}  // namespace
}  // namespace ewma
