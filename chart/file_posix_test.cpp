// Data files that only POSIX systems make: a FIFO without a writer is read
// to its end at once, so it never holds the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "chart/program.h"
#include "testsupport/testfiles.h"

namespace ewma::chart {
namespace {

TEST(ChartFiles, FifoThatEndsEarlyIsTheDatasEnd) {
  TempDir dir;
  const std::string fifo = dir.path() + "/data";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(chartmain({"--lambda", "0.1", "--L", "2.7", "--phase1", "20", fifo}, in, out, err),
            UNUSABLE);
  EXPECT_EQ(err.str(), "ewma-chart: " + fifo + ": no data\n");
}

TEST(ChartFiles, DeviceIsNoDataFile) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(chartmain({"--lambda", "0.1", "--L", "2.7", "--mean", "0", "--sd", "1", "/dev/null"},
                      in, out, err),
            UNUSABLE);
  EXPECT_EQ(err.str(), "ewma-chart: /dev/null: is a device, not a data file\n");
}

}  // namespace
}  // namespace ewma::chart
