// Rows split and fields read against the fields written out by hand.
#include "text/fields.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ewma::text {
namespace {

TEST(Fields, SplitsEachKindOfRow) {
  const struct {
    std::string row;
    std::vector<std::string> fields;
  } rows[] = {
      {"1,2.5,x", {"1", "2.5", "x"}},
      {" 1 , 2 ,", {"1", "2", ""}},
      {",", {"", ""}},
      {"a\tb\t\tc", {"a", "b", "", "c"}},
      {"  1  2   3 ", {"1", "2", "3"}},
      {"\"a, b\",2", {"a, b", "2"}},
      {" \"x\" ,\"\"", {"x", ""}},
      {"\"open,2", {"\"open", "2"}},
      {"\"say \"\"hi\"\"\",1", {"say \"\"hi\"\"", "1"}},
  };
  // One vector serves all the rows, so splitfields has to drop what the row before left in it; the
  // empty text after the loop checks this with the last row's fields still there.
  std::vector<std::string_view> got;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // The fields are views, so no text is rewritten: the outer quotes are cut off, but a doubled
    // quote inside stays doubled. A quote that is never closed is kept as a plain character, and
    // the comma after it still splits.
    splitfields(r.row, separatorof(r.row), got);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), r.fields);
  }
  splitfields("", Separator::blanks, got);
  EXPECT_TRUE(got.empty());
}

TEST(Fields, ReadsNumbersAndNamesWhatTheyAreNot) {
  const struct {
    const char* field;
    Number kind;
    double v;
  } rows[] = {
      {"10.5", Number::ok, 10.5},       {" -3 ", Number::ok, -3.0},
      {"+1e3", Number::ok, 1000.0},     {".5", Number::ok, 0.5},
      {"-.5", Number::ok, -0.5},        {"5.", Number::ok, 5.0},
      {"1e-400", Number::ok, 0.0},      {"0.1", Number::ok, 0.1},
      {"", Number::empty, 0.0},         {"  ", Number::empty, 0.0},
      {"1e400", Number::overflow, 0.0}, {"-1e999", Number::overflow, 0.0},
      {"inf", Number::invalid, 0.0},    {"nan", Number::invalid, 0.0},
      {"0x10", Number::invalid, 0.0},   {"1,5", Number::invalid, 0.0},
      {"+-1", Number::invalid, 0.0},    {"-", Number::invalid, 0.0},
      {".", Number::invalid, 0.0},      {"12abc", Number::invalid, 0.0},
      {"NA", Number::invalid, 0.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.field);
    double v = 0.0;
    EXPECT_EQ(readnumber(r.field, v), r.kind);
    if (r.kind == Number::ok) {
      EXPECT_EQ(v, r.v);
    }
  }
  // Starting from 1.0 shows that readnumber itself stored the zero. As -0.0 == 0.0 holds, signbit
  // is needed to tell that the sign survived the underflow.
  double v = 1.0;
  ASSERT_EQ(readnumber("-1e-400", v), Number::ok);
  EXPECT_TRUE(v == 0.0 && std::signbit(v));
}

// A field told the shortest text is what to_chars writes for its number,
// and the other way round, over numbers of every size and digit count.
TEST(Fields, ShortestIsWhatToCharsWrites) {
  for (const char* f : {"10.123456", "-0.5", "0.001", "1", "100", "123456789012345", "0.25"})
    EXPECT_TRUE(shortest(f)) << f;
  // False does not mean that to_chars writes something else: "0" is refused though it writes just
  // that. The last text has 15 significant digits, but doubles are 256 apart there and to_chars
  // writes the nearest, 2000000000000039936.
  for (const char* f : {"10.10", "010", "-0", "0", "0.0", "+1", "1e5", "1.", ".5", "100000",
                        "0.0001", "1234567890123456", " 1", "1 ", "2000000000000040000"})
    EXPECT_FALSE(shortest(f)) << f;
  int agreed = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    for (double v = 1.7e-7; v < 1e17; v *= 3.1) {
      for (const double x : {v, -v}) {
        char b[64];
        std::snprintf(b, sizeof b, "%.*g", digits, x);
        double read = 0.0;
        if (readnumber(b, read) != Number::ok) continue;
        char t[64];
        const std::string written(t, std::to_chars(t, t + sizeof t, read).ptr);
        if (shortest(b)) {
          EXPECT_EQ(written, b);
          ++agreed;
        } else if (digits <= 15 && written == b) {
          // Only a form the check leaves out on purpose.
          EXPECT_TRUE(written.find('e') != std::string::npos) << b;
        }
      }
    }
  }
  // The loop makes 17 * 49 * 2 = 1666 texts, by digit count, size and sign. More than 500 must be
  // told shortest, so that the comparison with to_chars cannot pass by hardly ever running.
  EXPECT_GT(agreed, 500);
}

}  // namespace
}  // namespace ewma::text
