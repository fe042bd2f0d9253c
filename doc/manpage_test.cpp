#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chart/program.h"
#include "check/check.h"
#include "design/design.h"
#include "io/console.h"
#include "io/dialogue.h"
#include "io/lines.h"
#include "testsupport/process.h"

namespace ewma {
namespace {

const std::string MANPAGE = EWMA_MANPAGE;
const std::string CHECKPAGE = EWMA_CHECK_MANPAGE;
const std::string DESIGNPAGE = EWMA_DESIGN_MANPAGE;
const std::string CHARTPAGE = EWMA_CHART_MANPAGE;
const std::string PLOTPAGE = EWMA_PLOT_MANPAGE;

bool haveman() { return shell("command -v man && command -v groff").status == 0; }

// A page as a terminal shows it, in plain ASCII at a fixed width.
std::vector<std::string> rendered(const std::string& page = MANPAGE) {
  const Outcome o = shell("LC_ALL=C MANWIDTH=80 man -l " + shquote(page));
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> lines;
  std::istringstream text(o.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string rtrim(std::string_view s) {
  return std::string(s.substr(0, s.find_last_not_of(' ') + 1));
}

// True when some line of the page is `text`, indented by blanks only.
bool shows(const std::vector<std::string>& page, std::string_view text) {
  const std::string want = rtrim(text);
  for (const std::string& line : page) {
    const std::string got = rtrim(line);
    if (got.size() >= want.size() &&
        got.compare(got.size() - want.size(), want.size(), want) == 0 &&
        got.find_first_not_of(' ') >= got.size() - want.size()) {
      return true;
    }
  }
  return false;
}

TEST(ManPage, FormatsWithoutWarnings) {
  ASSERT_TRUE(haveman()) << "man or groff is missing: install the Debian packages man-db and "
                            "groff-base";
  // The warnings of line breaking and of character sets depend on the
  // locale, so each page is checked in both a plain and a UTF-8 one.
  for (const std::string& page : {MANPAGE, CHECKPAGE, DESIGNPAGE, CHARTPAGE, PLOTPAGE}) {
    for (const char* locale : {"C", "C.UTF-8"}) {
      SCOPED_TRACE(page + " " + locale);
      const Outcome o = shell(std::string("LC_ALL=") + locale + " MANWIDTH=80 man --warnings -l " +
                              shquote(page) + " >/dev/null");
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
    }
  }
}

// The page quotes the prompts, the report lines and the status of a run cut
// short; these must stay what the program writes.
TEST(ManPage, ShowsTheProgramsOwnTexts) {
  ASSERT_TRUE(haveman()) << "man or groff is missing: install the Debian packages man-db and "
                            "groff-base";
  const std::vector<std::string> page = rendered();
  const std::string file = fileline(0.1, 2.814, 25, 1.375, 23536.0, 1464, 6.64);
  // The second line of a warning, as DIAGNOSTICS shows it.
  std::ostringstream report;
  Diagnostics diag(report);
  diag.badchar("an invalid character");
  const std::string correction = report.str().substr(report.str().find('\n') + 1);
  const std::string shown[] = {
      std::string(LAMBDA_PROMPT),
      std::string(L_PROMPT),
      std::string(NAME_PROMPT),
      // The console hides the first column of its lines.
      parmline(0.1, 2.814).substr(1),
      cellline(0, 0.0, 25000.0, 0, 491.35).substr(1),
      // The 78-character file line is shown split after its header text.
      file.substr(0, 34),
      file.substr(34),
      correction.substr(0, correction.find('\n')),
  };
  for (const std::string& text : shown) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(shows(page, text));
  }
  // A tagged paragraph of EXIT STATUS: the status, blanks, its meaning.
  const std::string fatal = std::to_string(FATAL_STATUS) + "  ";
  bool listed = false;
  for (const std::string& line : page) {
    const std::size_t start = line.find_first_not_of(' ');
    listed =
        listed || (start != std::string::npos && line.compare(start, fatal.size(), fatal) == 0);
  }
  EXPECT_TRUE(listed) << "EXIT STATUS does not list " << FATAL_STATUS;
}

// The check's page quotes its usage, the heading lines of both tables and
// the first cell of the usual chart's computed values.
TEST(ManPage, CheckPageShowsTheChecksOwnTexts) {
  ASSERT_TRUE(haveman()) << "man or groff is missing: install the Debian packages man-db and "
                            "groff-base";
  const std::vector<std::string> page = rendered(CHECKPAGE);
  std::ostringstream computed, usage, none;
  ASSERT_EQ(check::checkmain({"--computed", "0.1", "2.814"}, computed, none), check::CONSISTENT);
  EXPECT_EQ(check::checkmain({}, none, usage), check::UNUSABLE);
  std::istringstream lines(computed.str());
  std::string heading, first;
  std::getline(lines, heading);
  std::getline(lines, first);
  const std::string shown[] = {
      "ewma-arl-check [--csv] [--no-limit] [--chart lambda L] resultfile",
      "ewma-arl-check [--csv] [--no-limit] --computed lambda L",
      heading,
      first,
      " tau  delta   count  false  expected      ARL  computed        SE  z false  z delay  p "
      "count",
  };
  for (const std::string& text : shown) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(shows(page, text));
  }
  EXPECT_NE(usage.str().find("[--csv] [--no-limit] [--chart LAMBDA L] RESULTFILE"),
            std::string::npos);
  EXPECT_NE(usage.str().find("[--csv] [--no-limit] --computed LAMBDA L"), std::string::npos);
  // The bounds the page states are those the check keeps.
  std::ifstream source(CHECKPAGE);
  const std::string roff{std::istreambuf_iterator<char>(source), {}};
  for (const std::string& text :
       {"One estimated above " + check::aboutseconds(check::MAXSECONDS) + " is not started",
        "A computation estimated above " + check::aboutseconds(check::SHOWSECONDS) +
            " shows its progress"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(roff.find(text), std::string::npos);
  }
}

// The design's page shows the whole table of its example as the program
// prints it, and its usage.
TEST(ManPage, DesignPageShowsTheDesignsOwnTable) {
  ASSERT_TRUE(haveman()) << "man or groff is missing: install the Debian packages man-db and "
                            "groff-base";
  const std::vector<std::string> page = rendered(DESIGNPAGE);
  std::ostringstream table, none, help;
  ASSERT_EQ(design::designmain({"--arl0", "500", "--shift", "1"}, table, none), design::DONE);
  ASSERT_EQ(design::designmain({"--help"}, help, none), design::DONE);
  std::istringstream lines(table.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    SCOPED_TRACE(line);
    EXPECT_TRUE(shows(page, line));
  }
  EXPECT_TRUE(help.str().starts_with("usage: ewma-arl-design --arl0 A"));
  EXPECT_TRUE(shows(page, "ewma-arl-design --help | --version"));
  // Each option heads a paragraph of OPTIONS (the short ones share their line).
  for (const char* option :
       {"--arl0 A", "--chart LAMBDA L", "--lambda list", "--shift D", "--tau T,...", "--limits K",
        "--sided S", "--reflect Z", "--max-seconds S", "--phase1 M", "--subgroup N",
        "--estimated E", "--criterion C"}) {
    SCOPED_TRACE(option);
    EXPECT_TRUE(shows(page, option));
  }
}

// The chart's page shows its usage, each option and the one message that
// a user is told word for word.
TEST(ManPage, ChartPageShowsTheChartsOwnTexts) {
  ASSERT_TRUE(haveman()) << "man or groff is missing: install the Debian packages man-db and "
                            "groff-base";
  const std::vector<std::string> page = rendered(CHARTPAGE);
  std::istringstream in;
  std::ostringstream help, none;
  ASSERT_EQ(chart::chartmain({"--help"}, in, help, none), chart::NOSIGNAL);
  EXPECT_TRUE(help.str().starts_with("usage: ewma-chart "));
  EXPECT_TRUE(shows(page, "ewma-chart --help | --version"));
  for (const char* option :
       {"--lambda X, --L X", "--design FILE", "--row LAMBDA", "--limits K", "--sided S",
        "--reflect Z", "--mean M, --sd S", "--phase1 M", "--sd-from K", "--phase1-monitor",
        "--column C", "--subgroup N", "--group C", "--restart", "--csv", "--decimals D"}) {
    SCOPED_TRACE(option);
    // A short option shares its line with its paragraph.
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](const std::string& line) {
      const std::string head = line.substr(std::min(line.find_first_not_of(' '), line.size()));
      return head == option || head.starts_with(std::string(option) + "  ");
    }));
    EXPECT_NE(help.str().find(std::string(option).substr(0, std::string(option).find(' '))),
              std::string::npos);
  }
  // The message's words, whichever lines the page breaks them over.
  std::string words, word;
  for (const std::string& line : page)
    for (std::istringstream w(line); w >> word;) words += (words.empty() ? "" : " ") + word;
  EXPECT_NE(words.find("all Phase I values are equal: sigma cannot be estimated; give --sd"),
            std::string::npos);
}

}  // namespace
}  // namespace ewma
