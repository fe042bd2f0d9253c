// The shared text against values written out by hand: ties at .5 go to the
// even digit on the exact value of the double, negative zero has no sign,
// and large values keep every digit.
#include "text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ewma::text {
namespace {

TEST(Text, FixedRoundsTheExactValue) {
  const struct {
    double v;
    int d;
    std::string text;
  } rows[] = {
      {0.125, 2, "0.12"},  // a tie: to the even digit
      {0.375, 2, "0.38"},  // a tie the other way
      {2.5, 0, "2."},      // fixedfield always writes the point
      {3.5, 0, "4."},
      {0.15, 1, "0.1"},    // 0.1499999... as a double: no tie
      {0.35, 1, "0.3"},    // 0.34999...
      {0.45, 1, "0.5"},    // 0.450000000000000011...
      {-0.0, 3, "0.000"},  // no negative zero
      {-0.0004, 3, "0.000"},
      {-0.0005, 3, "-0.001"},  // -0.000500000000000000010...
      {2.8140, 4, "2.8140"},
      {123456789012.5, 0, "123456789012."},
      {1e20, 2, "100000000000000000000.00"},
      {-1e300, 0, "-1" + std::string(300, '0') + "."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(fixed(r.v, r.d), r.text);
  }
}

TEST(Text, CsvHasTenSignificantDigitsOrTheDecimalsAsked) {
  EXPECT_EQ(csvnum(500.0), "500");
  EXPECT_EQ(csvnum(1.0 / 3.0), "0.3333333333");
  EXPECT_EQ(csvnum(31.2845), "31.2845");
  EXPECT_EQ(csvnum(1e20), "1e+20");
  EXPECT_EQ(csvnum(-0.0), "-0");
  EXPECT_EQ(csvnum(-0.0, 2), "0.00");
  EXPECT_EQ(csvnum(0.125, 2), "0.12");
  EXPECT_EQ(csvnum(NAN), "");
  EXPECT_EQ(csvnum(NAN, 3), "");
}

TEST(Text, TrimmedCutsBlanksAtBothEnds) {
  EXPECT_EQ(trimmed("  0.100 "), "0.100");
  EXPECT_EQ(trimmed("    "), "");
  EXPECT_EQ(trimmed("a b"), "a b");
}

TEST(Text, ParsesAnOptionsNumberInFull) {
  const struct {
    const char* text;
    bool ok;
    double v;
  } rows[] = {
      {"500", true, 500.0},        {"+2.814", true, 2.814},
      {"-1e-3", true, -1e-3},      {"1e400", true, INFINITY},
      {"-1e400", true, -INFINITY}, {"1e-400", true, 0.0},
      {"0.0000e999", true, 0.0},   {"", false, 0.0},
      {"+", false, 0.0},           {"+-1", false, 0.0},
      {" 1", false, 0.0},          {"1 ", false, 0.0},
      {"0,75", false, 0.0},        {"1x", false, 0.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    double v = 0.0;
    EXPECT_EQ(parsenumber(r.text, v), r.ok);
    if (r.ok) {
      EXPECT_EQ(v, r.v);
    }
  }
}

}  // namespace
}  // namespace ewma::text
