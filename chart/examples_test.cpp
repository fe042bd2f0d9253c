// The examples of the README and of the manual page, run: each shows what
// the chart prints for its command, byte for byte, on the example data.
#include "testsupport/examples.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chart/program.h"

namespace ewma::testdata {
extern const std::string_view README;
extern const std::string_view CHARTPAGE;
}  // namespace ewma::testdata

namespace ewma::chart {
namespace {

const std::string EXAMPLE = "doc/example-chart.csv";

// The example's data named by its path in the source tree.
std::vector<Example> insource(std::vector<Example> all) {
  for (Example& e : all)
    for (std::string& a : e.args)
      if (a == EXAMPLE) a = EWMA_EXAMPLE_CHART;
  return all;
}

void expectshown(const std::vector<Example>& all, std::size_t least) {
  EXPECT_GE(all.size(), least);
  for (const Example& e : all) {
    SCOPED_TRACE(command(e));
    std::istringstream in;
    std::ostringstream out, err;
    const int status = chartmain(e.args, in, out, err);
    EXPECT_NE(status, UNUSABLE) << err.str();
    // The table names its file as typed.
    std::string shown = out.str();
    for (std::size_t at; (at = shown.find(EWMA_EXAMPLE_CHART)) != std::string::npos;)
      shown.replace(at, std::string_view(EWMA_EXAMPLE_CHART).size(), EXAMPLE);
    EXPECT_EQ(shown, e.shown);
  }
}

TEST(ChartExamples, ReadmeShowsWhatTheChartPrints) {
  expectshown(insource(readmeexamples(testdata::README, "ewma-chart")), 1);
}

TEST(ChartExamples, ManualShowsWhatTheChartPrints) {
  expectshown(insource(pageexamples(testdata::CHARTPAGE, "ewma-chart")), 2);
}

}  // namespace
}  // namespace ewma::chart
