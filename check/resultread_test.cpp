/*
 * Checks readresult on text built in memory: what the program writes must read back field by
 * field, and what it cannot have written must be refused at the right line. cell makes one line
 * with the program's own fileline, wholefile puts 63 of them behind a blank line, and read passes
 * the text on without a typed chart, so lambda and L come from the file itself. The table of
 * refusals overwrites parts of such lines, which ties its offsets to the column layout.
 */
#include "check/resultread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "grid/grid.h"
#include "io/lines.h"
#include "io/resultfile.h"

namespace ewma::check {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The line the program writes for cell `place` of the grid.
std::string cell(int place, double ndetect, std::int32_t nfalse, double arl, double lambda = 0.1,
                 double L = 2.814) {
  // The place alone settles tau and delta: place 4 gives tau 25, delta 0.125.
  return fileline(lambda, L, celltau(place), celldelta(place), ndetect, nfalse, arl);
}

// A whole run's file with plausible figures, lines ending in `end`.
std::string wholefile(const std::string& end = "\r\n", double lambda = 0.1, double L = 2.814) {
  std::string f = " " + end;
  for (int i = 0; i < NCELL; ++i) {
    // False alarms differ from cell to cell where tau is not 0, so a mix-up of cells would show.
    // Detections make up the rest of the 25000, which keeps the sum within what the reader
    // accepts.
    const std::int32_t nfalse = celltau(i) == 0 ? 0 : 1500 + i;
    f += cell(i, NTRIAL - nfalse, nfalse, 400.0 / (1 + i), lambda, L) + end;
  }
  return f;
}

ResultRead read(const std::string& text) {
  std::istringstream in(text);
  return readresult(in);
}

TEST(ReadResult, WholeRunReadsBackEveryField) {
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
    const ResultRead r = read(wholefile(end));
    ASSERT_TRUE(r.ok) << r.line << ": " << r.problem;
    EXPECT_EQ(r.lambda, 0.1);
    EXPECT_EQ(r.L, 2.814);
    // The text is kept with its leading blank, all six characters of the column.
    EXPECT_EQ(r.lambdafield, " 0.100");
    ASSERT_EQ(r.cells.size(), static_cast<std::size_t>(NCELL));
    for (int i = 0; i < NCELL; ++i) {
      const ReadCell& c = r.cells[static_cast<std::size_t>(i)];
      SCOPED_TRACE(i);
      EXPECT_EQ(c.line, i + 2);
      EXPECT_EQ(c.place, i);
      EXPECT_EQ(c.tau, celltau(i));
      EXPECT_EQ(c.delta, celldelta(i));
      // The mean delay is compared through the printed line, since the file keeps two decimals of
      // it: cell 2 is written from 400 / 3 and reads back as 133.33, which is not the same double
      // but prints the same.
      EXPECT_EQ(fileline(r.lambda, r.L, c.tau, c.delta, c.ndetect, c.nfalse, c.arl),
                cell(i, NTRIAL - (celltau(i) == 0 ? 0 : 1500 + i), celltau(i) == 0 ? 0 : 1500 + i,
                     400.0 / (1 + i)));
    }
  }
}

// Fields that fill their width touch their neighbours; the values still
// read right, since fields are taken by column.
TEST(ReadResult, TouchingFieldsAndSpecialChartValues) {
  // An L of 12.5 is printed as "12.500" and a delay of 99999.99 as it stands, filling columns of
  // six and eight characters. No finite lambda or L here needs more than three decimals and no
  // delay more than two, so the exact comparisons below hold.
  const struct {
    double lambda, L, ndetect;
    std::int32_t nfalse;
    double arl;
  } rows[] = {{0.1, 12.5, 25000, 0, 41.25}, {0.1, -1.0, 25000, 0, 1.0}, {0.05, 2.6, 3, 0, 99999.99},
              {2.0, 2.814, 0, 0, 0.0},      {0.1, NaN, 0, 0, 0.0},      {0.1, INF, 0, 0, 0.0},
              {0.1, -INF, 25000, 0, 1.0},   {NaN, 3.0, 0, 0, 0.0},      {0.0, 2.814, 0, 0, 0.0}};
  for (const auto& r : rows) {
    const std::string line = cell(0, r.ndetect, r.nfalse, r.arl, r.lambda, r.L);
    SCOPED_TRACE(line);
    const ResultRead got = read(line + "\r\n");
    ASSERT_TRUE(got.ok) << got.problem;
    // NaN is unequal even to itself, so whether both are NaN is compared first, and the values
    // only when the expected one is a number. Infinities compare as usual.
    EXPECT_EQ(std::isnan(got.lambda), std::isnan(r.lambda));
    if (!std::isnan(r.lambda)) {
      EXPECT_EQ(got.lambda, r.lambda);
    }
    EXPECT_EQ(std::isnan(got.L), std::isnan(r.L));
    if (!std::isnan(r.L)) {
      EXPECT_EQ(got.L, r.L);
    }
    EXPECT_EQ(got.cells[0].ndetect, r.ndetect);
    EXPECT_EQ(got.cells[0].arl, r.arl);
  }
}

// A run cut short keeps its first cells; a file deleted during a run is
// made anew by the next cell, without the blank line; a last line may lack
// its line end.
TEST(ReadResult, PartsOfARun) {
  const std::string whole = wholefile();
  // The offset just after the tenth LF. Before it lie the blank line and cells 0 to 8; after it
  // the text starts with cell 9, tau 0, delta 0.375, and holds the other 54.
  const std::size_t line10 = [&] {
    std::size_t at = 0;
    for (int i = 0; i < 10; ++i) at = whole.find('\n', at) + 1;
    return at;
  }();
  const struct {
    const char* what;
    std::string text;
    std::size_t cells;
    int first;
  } rows[] = {
      {"the first nine cells", whole.substr(0, line10), 9, 0},
      {"the last 54 cells", whole.substr(line10), 54, 9},
      {"ten cells from the middle", whole.substr(line10, 10 * CELLBYTES), 10, 9},
      {"no line end at the end", whole.substr(0, whole.size() - 2), 63, 0},
      {"an empty first line", "\r\n" + whole.substr(3), 63, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const ResultRead got = read(r.text);
    ASSERT_TRUE(got.ok) << got.line << ": " << got.problem;
    EXPECT_EQ(got.cells.size(), r.cells);
    EXPECT_EQ(got.cells.front().place, r.first);
    // True of this table, where the texts that start at cell 0 also keep their first line. The
    // reader itself takes cell 0 without a blank line before it.
    EXPECT_EQ(got.blankline, r.first == 0);
  }
}

// Every fault is reported once, with the line it is on.
TEST(ReadResult, RefusesWhatARunCannotHaveWritten) {
  const std::string good = cell(0, 25000, 0, 486.0);
  // Place 1, tau 25, delta 0.000: the cell that may directly follow good, or start a file without
  // the blank line.
  const std::string second = cell(1, 23500, 1500, 490.0);
  const auto with = [&good](std::size_t at, const std::string& text) {
    std::string l = good;
    l.replace(at, text.size(), text);
    return " \r\n" + l + "\r\n";
  };
  // Texts with NUL bytes are built with an explicit length, since a string made from a bare
  // literal ends at the first NUL. "\x7f" stands apart from "ELF" because the E would be read as
  // one more hex digit.
  const struct {
    const char* what;
    std::string text;
    std::int64_t line;
    const char* problem;
  } rows[] = {
      {"an empty file", "", 0, "no cell lines"},
      {"only the blank line", " \r\n", 0,
       "no cell lines: the blank first line alone, of a run of ewma-arl stopped before its first "
       "cell"},
      {"a line too short", " \r\n" + good.substr(1) + "\r\n", 2, "77 characters"},
      {"a line too long", " \r\n" + good + " \r\n", 2, "79 characters"},
      {"a very long line", std::string(100000, 'x'), 1, "longer than the 78"},
      {"binary junk",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10) +
           std::string(200, '\0'),
       1, "longer than the 78"},
      {"a blank line among the cells", " \r\n" + good + "\r\n\r\n", 3, "0 characters"},
      {"a console line", " \r\n" + cellline(0, 0.0, 25000, 0, 486.0) + "\r\n", 2, "57 characters"},
      {"another header", " \r\n x" + good.substr(2) + "\r\n", 2, "does not start with"},
      {"a NUL in a field", with(72, std::string(1, '\0')), 2, "\\x00"},
      {"asterisks for L", with(40, "******"), 2, "too wide for its 6 columns"},
      {"asterisks for the ARL", with(70, "********"), 2, "too wide for its 8 columns"},
      {"NaN for the ARL", with(70, "NaN     "), 2, "the ARL field \"NaN     \" is not a number"},
      {"Inf for delta", with(50, "Inf   "), 2, "the delta field"},
      {"a number in another form", with(70, "  486.0 "), 2, "not a number as ewma-arl writes it"},
      {"a negative zero", with(50, "-0.000"), 2, "not a number as ewma-arl writes it"},
      {"a count without its point", with(56, "   25000"), 2, "the count field"},
      {"tau outside the grid", with(46, "  30"), 2,
       "tau 30 is not a change point of the grid (0, 25, 50)"},
      {"delta outside the grid", with(50, " 0.100"), 2, "delta 0.100 is not a shift"},
      {"delta beyond the grid", with(50, " 2.625"), 2,
       "delta 2.625 is not a shift of the grid (0 to 2.5 by 0.125)"},
      {"more sequences than a cell has", with(56, "  25000.     1"), 2, "two parts of the 25000"},
      {"a delay without detections", with(56, "      0.     0    1.00"), 2,
       "a mean delay of 1.00 over 0 detections"},
      {"another chart", " \r\n" + good + "\r\n" + cell(1, 23500, 1500, 490.0, 0.1, 3.0) + "\r\n", 3,
       "a line of another chart: lambda, L \" 0.100 3.000\" where line 2 has \" 0.100 2.814\""},
      {"a NUL in the L field of a later line",
       " \r\n" + good + "\r\n" + second.substr(0, 42) + '\0' + second.substr(43) + "\r\n", 3,
       "the L field \" 2\\x00814\" is not a number as ewma-arl writes it"},
      {"asterisks for lambda in a later line",
       " \r\n" + good + "\r\n" + second.substr(0, 34) + "******" + second.substr(40) + "\r\n", 3,
       "the lambda field \"******\" is a value too wide for its 6 columns"},
      {"a cell twice", " \r\n" + good + "\r\n" + good + "\r\n", 3, "out of the grid's order"},
      {"cells out of order", second + "\r\n" + good + "\r\n", 2, "after line 1"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF \r\n" + good + "\r\n", 1,
       "starts with a UTF-8 byte-order mark (bytes EF BB BF), which ewma-arl never writes"},
      {"a UTF-8 byte-order mark before a cell", "\xEF\xBB\xBF" + good + "\r\n", 1,
       "a UTF-8 byte-order mark"},
      {"a UTF-16 file", std::string("\xFF\xFE \0\r\0\n\0", 8), 1,
       "a UTF-16 byte-order mark (bytes FF FE)"},
      {"a cell left out", " \r\n" + good + "\r\n" + cell(2, 22000, 3000, 490.0) + "\r\n", 3,
       "the cell tau 25, delta 0.000 is missing: the cell tau 50, delta 0.000 follows line 2's "
       "tau 0, delta 0.000"},
      {"a cell left out of a file made anew", second + "\r\n" + cell(3, 25000, 0, 90.0) + "\r\n", 2,
       "the cell tau 50, delta 0.000 is missing"},
      {"later cells after the blank line", " \r\n" + second + "\r\n", 2,
       "the cell tau 0, delta 0.000 is missing: the cell tau 25, delta 0.000 follows the blank "
       "first line"},
  };
  // The first check that fails decides the message, so these rows also pin the order of the
  // checks: a marked first line over the length limit is reported for its mark, and asterisks for
  // lambda in a later line as a field too wide, not as another chart.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const ResultRead got = read(r.text);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.line, r.line);
    EXPECT_NE(got.problem.find(r.problem), std::string::npos) << got.problem;
  }
}

}  // namespace
}  // namespace ewma::check
