// The examples of the README and of the manual page, run: each shows what
// the design prints for its command, byte for byte.
#include "testsupport/examples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "design/design.h"

namespace ewma::testdata {
extern const std::string_view README;
extern const std::string_view DESIGNPAGE;
}  // namespace ewma::testdata

namespace ewma::design {
namespace {

bool underestimation(const Example& e) {
  return std::find(e.args.begin(), e.args.end(), "--phase1") != e.args.end();
}

void expectshown(const Example& e) {
  SCOPED_TRACE(command(e));
  std::ostringstream out, err;
  EXPECT_EQ(designmain(e.args, out, err), DONE) << err.str();
  EXPECT_EQ(out.str(), e.shown);
}

// The examples under a Phase I sample each take a second or two: each is
// a test of its own.
void expectshown(std::vector<Example> all, std::size_t least) {
  std::erase_if(all, underestimation);
  EXPECT_GE(all.size(), least);
  for (const Example& e : all) expectshown(e);
}

TEST(DesignExamples, ReadmeShowsWhatTheDesignPrints) {
  expectshown(readmeexamples(testdata::README, "ewma-arl-design"), 2);
}

TEST(DesignExamples, ManualShowsWhatTheDesignPrints) {
  expectshown(pageexamples(testdata::DESIGNPAGE, "ewma-arl-design"), 3);
}

std::vector<Example> estimatedexamples() {
  std::vector<Example> all = readmeexamples(testdata::README, "ewma-arl-design");
  for (const Example& e : pageexamples(testdata::DESIGNPAGE, "ewma-arl-design")) all.push_back(e);
  std::erase_if(all, [](const Example& e) { return !underestimation(e); });
  return all;
}

class EstimatedExample : public ::testing::TestWithParam<Example> {};

TEST_P(EstimatedExample, ShowsWhatTheDesignPrints) { expectshown(GetParam()); }

INSTANTIATE_TEST_SUITE_P(DesignExamples, EstimatedExample, ::testing::ValuesIn(estimatedexamples()),
                         [](const auto& p) { return "Example" + std::to_string(p.index); });

TEST(DesignExamples, ReadmeAndManualShowTheDesignUnderEstimation) {
  EXPECT_GE(estimatedexamples().size(), 3u);
}

}  // namespace
}  // namespace ewma::design
