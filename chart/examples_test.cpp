// The examples of the README and of the manual page, run: each shows what
// the chart prints for its command, byte for byte, on the example data.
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

struct Example {
  std::vector<std::string> args;
  std::string shown;  // the lines printed under the command
};

// The page's text as man shows it: "\-" is a minus.
std::string unescaped(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') ++i;
    out += line[i];
  }
  return out;
}

// Every command "$ PROGRAM ARGS" without anything for a shell to do, and
// the lines after it up to the next command or the block's end; the
// example's data named by its path in the source tree.
std::vector<Example> examples(std::string_view text, const std::string& program,
                              std::string_view blockend, bool page) {
  std::vector<Example> found;
  bool in = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (page) line = unescaped(line);
    if (line.starts_with("$ ")) {
      in = line.starts_with("$ " + program + " ") &&
           line.find_first_of("|<>'\"") == std::string::npos;
      if (!in) continue;
      Example e;
      std::istringstream words(line.substr(2 + program.size()));
      for (std::string w; words >> w;) e.args.push_back(w == EXAMPLE ? EWMA_EXAMPLE_CHART : w);
      found.push_back(e);
      continue;
    }
    if (line.starts_with(blockend)) in = false;
    if (in) found.back().shown += line + '\n';
  }
  return found;
}

void expectshown(const std::vector<Example>& all, std::size_t least) {
  EXPECT_GE(all.size(), least);
  for (const Example& e : all) {
    std::string joined;
    for (const std::string& a : e.args) joined += ' ' + a;
    SCOPED_TRACE(joined);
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
  expectshown(examples(testdata::README, "build/ewma-chart", "```", false), 1);
}

TEST(ChartExamples, ManualShowsWhatTheChartPrints) {
  expectshown(examples(testdata::CHARTPAGE, "ewma-chart", ".fi", true), 2);
}

}  // namespace
}  // namespace ewma::chart
