// The examples of the README and of the manual page, run: each shows what
// the design prints for its command, byte for byte.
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

struct Example {
  std::vector<std::string> args;
  std::string shown;  // the lines printed under the command
};

void PrintTo(const Example& e, std::ostream* os) {
  for (const std::string& a : e.args) *os << ' ' << a;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The page's text as man shows it: "\-" is a minus.
std::string unescaped(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') ++i;
    out += line[i];
  }
  return out;
}

// Every command "$ PROGRAM ARGS" with nothing for a shell to do, and the
// lines after it up to the next command or the block's end.
std::vector<Example> examples(std::string_view text, const std::string& program,
                              std::string_view blockend, bool page) {
  std::vector<Example> found;
  bool in = false;
  for (std::string line : lines(text)) {
    if (page) line = unescaped(line);
    if (line.starts_with("$ ")) {
      in = line.starts_with("$ " + program + " ") &&
           line.find_first_of("|<>'\"") == std::string::npos;
      if (!in) continue;
      Example e;
      std::istringstream words(line.substr(2 + program.size()));
      for (std::string w; words >> w;) e.args.push_back(w);
      found.push_back(e);
      continue;
    }
    if (line.starts_with(blockend)) in = false;
    if (in) found.back().shown += line + '\n';
  }
  return found;
}

bool underestimation(const Example& e) {
  return std::find(e.args.begin(), e.args.end(), "--phase1") != e.args.end();
}

void expectshown(const Example& e) {
  std::string joined;
  for (const std::string& a : e.args) joined += ' ' + a;
  SCOPED_TRACE(joined);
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
  expectshown(examples(testdata::README, "build/ewma-arl-design", "```", false), 2);
}

TEST(DesignExamples, ManualShowsWhatTheDesignPrints) {
  expectshown(examples(testdata::DESIGNPAGE, "ewma-arl-design", ".fi", true), 3);
}

std::vector<Example> estimatedexamples() {
  std::vector<Example> all = examples(testdata::README, "build/ewma-arl-design", "```", false);
  for (const Example& e : examples(testdata::DESIGNPAGE, "ewma-arl-design", ".fi", true))
    all.push_back(e);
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
