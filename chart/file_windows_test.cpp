// Data files on Windows: a reserved device name is no data file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chart/program.h"

namespace ewma::chart {
namespace {

TEST(ChartFiles, DeviceNameIsNoDataFile) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(
      chartmain({"--lambda", "0.1", "--L", "2.7", "--mean", "0", "--sd", "1", "NUL"}, in, out, err),
      UNUSABLE);
  EXPECT_TRUE(err.str().starts_with("ewma-chart: NUL: ")) << err.str();
}

}  // namespace
}  // namespace ewma::chart
