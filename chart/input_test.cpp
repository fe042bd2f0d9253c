// The data's rules, each on a small file written out by hand: what is read
// from it, or the problem named with its line and column.
#include "chart/input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ewma::chart {
namespace {

// What one whole read gives. An empty problem means that the data ended without an error.
struct Read {
  std::vector<double> values;
  std::vector<std::string> keys;
  std::int64_t missing = 0;
  std::string problem, name;
};

// Runs a Reader to its end or first error. The buffer is declared before the reader, which holds a
// reference to it, and so outlives it.
Read readall(const std::string& data, Columns c = {}) {
  std::stringbuf in(data);
  Reader r(in, std::move(c));
  Read out;
  double v = 0.0;
  std::string_view key;
  Reader::Got got;
  while ((got = r.next(v, key)) == Reader::Got::value) {
    out.values.push_back(v);
    // The key is a view that the next call may invalidate, so its text is copied.
    out.keys.emplace_back(key);
  }
  if (got == Reader::Got::error) out.problem = r.problem();
  out.missing = r.missing();
  // Asked after the loop, since the column is not known until the first next() has found it.
  out.name = r.valuename();
  return out;
}

// Every row must give the same three values, which doubles hold exactly, so they are compared with
// ==. In the rows that name a column, an earlier column is numeric too and would be picked without
// the name.
TEST(Input, ReadsEveryLayoutOfTheSameNumbers) {
  const std::vector<double> want = {1.5, -2.0, 30.0};
  const struct {
    const char* what;
    std::string data;
    Columns c;
    std::string name;
  } rows[] = {
      {"one a line", "1.5\n-2\n3e1\n", {}, "column 1"},
      {"no last line end", "1.5\n-2\n3e1", {}, "column 1"},
      {"CR LF", "1.5\r\n-2\r\n3e1\r\n", {}, "column 1"},
      {"byte-order mark and header", "\xEF\xBB\xBFx\n1.5\n-2\n30\n", {}, "x"},
      {"empty lines passed over", "\n1.5\n\n  \n-2\n30\n\n", {}, "column 1"},
      {"commas, the first numeric column", "day,x\nmon,1.5\ntue,-2\nwed,30\n", {}, "x"},
      {"tabs, by name", "a\tb\n9\t1.5\n9\t-2\n9\t30\n", {"b", ""}, "b"},
      {"blanks, by number", "  7   1.5\n 7\t-2\n7 30  \n", {"2", ""}, "column 2"},
      {"quoted header", "\"t\",\"x y\"\n1,1.5\n2,-2\n3,30\n", {"x y", ""}, "x y"},
      {"missing values skipped", "x\n1.5\nNA\n\n-2\nNaN\n30\n", {}, "x"},
      {"a missing value first, no header", "NA\n1.5\n-2\n30\n", {}, "column 1"},
      {"a column missing first", "t,x\nA,\nB,1.5\nC,-2\nD,30\n", {}, "x"},
      {"empty fields skipped", "x,y\n1.5,1\n,2\n-2,3\n 30 ,4\n", {}, "x"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Read got = readall(r.data, r.c);
    EXPECT_EQ(got.problem, "");
    EXPECT_EQ(got.values, want);
    EXPECT_EQ(got.name, r.name);
  }
  // NA and NaN make the 2.
  EXPECT_EQ(readall("x\n1.5\nNA\n\n-2\nNaN\n30\n").missing, 2);  // an empty line is no value
  // Only the row ",2" lacks its x; the blanks around 30 do not make that field missing.
  EXPECT_EQ(readall("x,y\n1.5,1\n,2\n-2,3\n 30 ,4\n").missing, 1);
}

// The last A comes after B to show that keys are passed on row by row, in file order, without
// being gathered or sorted.
TEST(Input, GroupColumnGivesEachValueItsKey) {
  const Read got = readall("batch,x\nA,1\nA,2\nB,3\nA,4\n", {"", "batch"});
  EXPECT_EQ(got.values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(got.keys, (std::vector<std::string>{"A", "A", "B", "A"}));
}

TEST(Input, NamesTheProblemWithItsLineAndColumn) {
  const struct {
    std::string data;
    Columns c;
    std::string problem;
  } rows[] = {
      {"x\n1\n2\nabc\n", {}, "line 4, column \"x\": \"abc\" is not a number"},
      {"1,2\n3,x4\n", {"2", ""}, "line 2, column 2: \"x4\" is not a number"},
      {"x\n1\n1e999\n", {}, "line 3, column \"x\": \"1e999\" is beyond the range of a double"},
      {"-1e999\n", {}, "line 1, column 1: \"-1e999\" is beyond the range of a double"},
      {"a,b\n1,2\n3\n", {"b", ""}, "line 3 has 1 field, no column \"b\""},
      {"a,b\n1,2\n", {"c", ""}, "no such column \"c\": the columns are \"a\", \"b\""},
      {"1 2\n", {"3", ""}, "no such column \"3\": the rows have 2 columns, without a header"},
      {"a,b\n1,2\n", {"", "g"}, "no group column \"g\": the columns are \"a\", \"b\""},
      {"", {}, "no data"},
      {"\n\n", {}, "no data"},
      {"x,y\n", {}, "no data after the header"},
      {"name\nbob\n", {}, "line 2 has no number to chart; name the column with --column"},
      {"x\n1\n" + std::string(MAXLINE + 1, '7') + "\n",
       {},
       "line 3 is longer than 65536 bytes, longer than any row of data"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.problem);
    // Compared whole, so a change of wording in the reader has to be made here as well.
    EXPECT_EQ(readall(r.data, r.c).problem, r.problem);
  }
  // A line at the cap is still read.
  EXPECT_EQ(readall("x\n" + std::string(MAXLINE - 1, ' ') + "5\n").values, std::vector<double>{5});
}

}  // namespace
}  // namespace ewma::chart
