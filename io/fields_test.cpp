#include "io/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace ewma {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Row {
  double v;
  int w, d;
  const char* field;
};

void checkrows(const Row* begin, const Row* end) {
  for (const Row* row = begin; row != end; ++row) {
    SCOPED_TRACE(testing::Message() << row->v << " in (" << row->w << ", " << row->d << ")");
    EXPECT_EQ(fixedfield(row->v, row->w, row->d), row->field);
  }
}

// The examples of the documented field rules, and those in the header.
TEST(FixedField, DocumentedExamples) {
  const Row rows[] = {
      {0.1, 8, 3, "   0.100"},    // leading zero when room
      {0, 6, 3, " 0.000"},        // zero
      {-0.0, 6, 3, " 0.000"},     // negative zero has no sign
      {0.125, 6, 2, "  0.12"},    // exact tie, even digit kept
      {0.375, 6, 2, "  0.38"},    // exact tie, odd digit rounds up
      {2.5, 8, 0, "      2."},    // tie to even, point still written
      {3.5, 8, 0, "      4."},    // tie to even
      {0.5, 8, 0, "      0."},    // tie with no digit kept
      {2.675, 6, 2, "  2.67"},    // not a tie: the double lies below 2.675
      {0.9996, 6, 3, " 1.000"},   // carry into a new digit
      {-0.0004, 6, 3, " 0.000"},  // rounds to zero, no sign
      {-0.0006, 6, 3, "-0.001"},  // sign kept
      {-0.5, 6, 3, "-0.500"},     // sign, zero and point fill the field
      {-0.5, 5, 3, "-.500"},      // no room for the leading zero
      {0.05, 4, 3, ".050"},       // no room for the leading zero
      {12.5, 6, 3, "12.500"},     // exactly fills the field
      {100, 6, 3, "******"},      // overflow
      {25000, 8, 0, "  25000."},  // whole number with no decimals
      {NaN, 9, 2, "NaN      "},   // left-aligned
      {-INF, 6, 3, "-Inf  "},     // left-aligned with sign
      {-0.0, 8, 3, "   0.000"},   // negative zero in an 8-column field
      {0, 5, 3, "0.000"},         // zero: the "0" needs w >= d + 2
      {0, 4, 3, ".000"},          // zero without room for the "0"
      {0, 3, 3, "***"},           // zero too wide
      {INF, 3, 0, "Inf"},         // Inf exactly fills the field
      {-INF, 3, 0, "***"},        // -Inf too wide
      {-NaN, 5, 1, "-NaN "},      // the sign bit decides, even for a NaN
  };
  checkrows(std::begin(rows), std::end(rows));
}

std::string aligned(int w, const std::string& text) {
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// The first 40 significant digits of the exact value of v != 0, and the
// count m of its integer digits (|v| in [10^(m-1), 10^m)), as the C library
// prints them: glibc's printf expands a double exactly, independently of the
// field code.
struct Digits {
  std::string digits;
  int m;
};

Digits exactdigits(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.80e", std::fabs(v));
  Digits out{"", 0};
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.' && out.digits.size() < 40) out.digits += *p;
  out.m = std::atoi(p + 1) + 1;
  return out;
}

// Doubles chosen from their exact expansions (computed with exact rational
// arithmetic). Where the expansion reads 5 then zeros up to the 18th digit and
// only later differs, the value is a tie and goes to the even digit, although
// the double itself lies above the half-way point.
TEST(FixedField, TieIsJudgedOnEighteenDigits) {
  struct NearTie {
    double v;
    int w, d;
    const char* digits;  // the first 21 significant digits of the double
    const char* field;
  };
  // Each comment splits the digits as kept | the next one up to digit 18 |
  // the rest.
  const NearTie rows[] = {
      // 14|5000000000000000|850: the value goes on only after digit 18, a tie,
      // and 4 stays although the binary value lies above the half-way point.
      {0.000145, 8, 5, "145000000000000000850", " 0.00014"},
      // 14|5000000000000007|355: the same digits, but digit 18 is 7: rounds up.
      {0.0145, 6, 3, "145000000000000007355", " 0.015"},
      // 138|500000000000000|888: a tie, 8 stays; the binary value is above.
      {1.385, 6, 2, "138500000000000000888", "  1.38"},
      // 110|500000000000000|999: a tie, 0 stays.
      {0.1105, 6, 3, "110500000000000000999", " 0.110"},
      // 113|500000000000000|888: a tie, 3 rounds up (as the binary value does).
      {1.135, 6, 2, "113500000000000000888", "  1.14"},
      // Exact binary ties beside them.
      {1.375, 6, 2, "137500000000000000000", "  1.38"},
      {1.625, 6, 2, "162500000000000000000", "  1.62"},
      {0.00048828125, 12, 10, "488281250000000000000", "0.0004882812"},  // 2^-11
      {0.0625, 6, 3, "625000000000000000000", " 0.062"},
      // 5570000000000000|50|626: with 16 digits kept the tie test looks at
      // digits 17 and 18 only.
      {0.557, 19, 16, "557000000000000050626", " 0.5570000000000000"},
      // |500000000000000001|0408: no digit kept and digit 18 is 1, so not a
      // tie: the value rounds up to one unit of the last decimal.
      {0.0005, 6, 3, "500000000000000010408", " 0.001"},
      {-0.0005, 6, 3, "500000000000000010408", "-0.001"},
  };
  for (const NearTie& row : rows) {
    SCOPED_TRACE(testing::Message() << row.v << " with " << row.d << " decimals");
    ASSERT_EQ(exactdigits(row.v).digits.substr(0, 21), row.digits) << "the row's premise";
    EXPECT_EQ(fixedfield(row.v, row.w, row.d), row.field);
  }
}

TEST(FixedField, AtMostSixteenSignificantDigits) {
  const Row rows[] = {
      // 0.1000000000000000|0555: rounds down, then zeros.
      {0.1, 22, 20, "0.10000000000000000000"},
      // 0.3333333333333333|1483
      {1.0 / 3, 22, 20, "0.33333333333333330000"},
      // 123456789012345680: 1234567890123456|80 rounds up.
      {123456789012345678.0, 20, 0, " 123456789012345700."},
      // 2^70 = 1180591620717411|303424
      {1180591620717411303424.0, 24, 1, "1180591620717411000000.0"},
      // 1 - 2^-53 = 0.999999999999999|8889: fifteen nines carry to 1.
      {1 - DBL_EPSILON / 2, 18, 15, " 1.000000000000000"},
      {1 - DBL_EPSILON / 2, 18, 16, "0.9999999999999999"},
      // 1 + 2^-52 = 1.000000000000000|2220: the 17th digit is not written.
      {-1 - DBL_EPSILON, 20, 16, " -1.0000000000000000"},
  };
  checkrows(std::begin(rows), std::end(rows));
}

// Values whose first digit lies at or past the last decimal: no digit is
// kept, and only rounding up can give one.
TEST(FixedField, ValuesBelowTheLastDecimal) {
  const Row rows[] = {
      {0.0625, 6, 1, "   0.1"},       // no digit kept, 6 rounds up
      {0.04, 6, 1, "   0.0"},         // no digit kept, 4 rounds down
      {-0.04, 6, 1, "   0.0"},        // ... and loses its sign
      {-0.6, 4, 0, " -1."},           // the carry gives the first integer digit
      {-0.5, 3, 0, " 0."},            // a tie with no digit kept goes to zero
      {-0.03125, 2, 1, ".0"},         // zero without room for the "0"
      {0.0096, 6, 1, "   0.0"},       // first digit one place further: never rounds up
      {5e-324, 8, 3, "   0.000"},     // the smallest subnormal
      {-5e-324, 4, 3, ".000"},        // ... negative, without room for the "0"
      {0.0009996, 8, 6, "0.001000"},  // carry into a place that held a zero
  };
  checkrows(std::begin(rows), std::end(rows));
}

// The same rounding done the usual way: away from the ties of the 18-digit
// rule, printf's correctly rounded fixed notation of the binary value must
// give the same digits. The sample covers exact binary ties too (the rule and
// printf both take them to the even digit).
TEST(FixedField, AgreesWithPrintfAwayFromTies) {
  auto reference = [](double v, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s = buf;
    if (s.find_first_of("123456789") == std::string::npos && s[0] == '-') s.erase(0, 1);
    if (d == 0) s += '.';
    return std::string(40 - s.size(), ' ') + s;
  };
  // Whether the digits after the first k significant ones read 5 then zeros
  // up to the 18th but the value goes on after them.
  auto neartie = [](const Digits& x, int k) {
    if (k < 0 || x.digits[static_cast<std::size_t>(k)] != '5') return false;
    for (std::size_t i = static_cast<std::size_t>(k) + 1; i < 18; ++i)
      if (x.digits[i] != '0') return false;
    return x.digits.find_first_not_of('0', 18) != std::string::npos;
  };

  std::mt19937_64 gen(20240917);
  int checked = 0, skipped = 0;
  auto check = [&](double v, int d) {
    if (neartie(exactdigits(v), exactdigits(v).m + d)) {
      ++skipped;
      return;
    }
    ++checked;
    EXPECT_EQ(fixedfield(v, 40, d), reference(v, d)) << v << " with " << d << " decimals";
  };
  for (int i = 0; i < 20000; ++i) {
    const double mant = 1 + 9 * std::ldexp(static_cast<double>(gen() >> 11), -53);
    const int e = static_cast<int>(gen() % 20) - 9;
    double v = mant * std::pow(10.0, e);
    if (gen() & 1) v = -v;
    const int dmax = std::min(10, 15 - exactdigits(v).m);
    if (dmax < 0) continue;
    check(v, static_cast<int>(gen() % static_cast<std::uint64_t>(dmax + 1)));
  }
  // n / 2^j ends in a 5 at its j-th decimal: a tie for j - 1 decimals.
  for (int j = 1; j <= 14; ++j) {
    for (int n = 1; n < 2000; n += 2) {
      const double v = std::ldexp(n, -j);
      if (exactdigits(v).m + j - 1 <= 15) check(v, j - 1);
    }
  }
  EXPECT_GT(checked, 20000);
  EXPECT_LT(skipped, 10);
}

// Any width and any count of decimals give a field without fault.
TEST(FixedField, AnyWidthAndDecimals) {
  EXPECT_EQ(fixedfield(1.5, 0, 1), "");
  EXPECT_EQ(fixedfield(1.5, -7, 1), "");
  EXPECT_EQ(fixedfield(NaN, INT_MIN, INT_MIN), "");
  EXPECT_EQ(fixedfield(1.5, 4, -3), "  2.");  // negative decimals count as none
  EXPECT_EQ(fixedfield(-1.25, 6, INT_MIN), "   -1.");
  EXPECT_EQ(fixedfield(1.5, 5, INT_MAX), "*****");
  EXPECT_EQ(fixedfield(0, 5, INT_MAX), "*****");
  EXPECT_EQ(fixedfield(-INF, 5, INT_MAX), "-Inf ");
  EXPECT_EQ(fixedfield(1.5, 1, 0), "*");
  EXPECT_EQ(fixedfield(0.5, 1, 0), ".");

  // Widths are cut at 1024 columns.
  EXPECT_EQ(fixedfield(1.5, INT_MAX, 2), aligned(1024, "1.50"));
  EXPECT_EQ(fixedfield(NaN, INT_MAX, INT_MAX), "NaN" + std::string(1021, ' '));
  EXPECT_EQ(fixedfield(0.25, 2000, 1022), "0.25" + std::string(1020, '0'));
  EXPECT_EQ(fixedfield(0.25, 2000, 1023), ".25" + std::string(1021, '0'));
  EXPECT_EQ(fixedfield(0.25, 2000, 1024), std::string(1024, '*'));

  // The extremes of the doubles: DBL_MAX is 1797693134862315|7081 * 10^292.
  const std::string max16 = "1797693134862316" + std::string(293, '0');
  EXPECT_EQ(fixedfield(-DBL_MAX, 1024, 700),
            aligned(1024, "-" + max16 + "." + std::string(700, '0')));
  EXPECT_EQ(fixedfield(DBL_MAX, 310, 0), max16 + ".");
  EXPECT_EQ(fixedfield(DBL_MAX, 309, 0), std::string(309, '*'));
  // The smallest subnormal, 4.94065645841246|544e-324.
  EXPECT_EQ(fixedfield(5e-324, 1000, 338),
            aligned(1000, "0." + std::string(323, '0') + "494065645841247"));
  EXPECT_EQ(fixedfield(-5e-324, 1000, 324), aligned(1000, "-0." + std::string(323, '0') + "5"));
}

TEST(IntField, RightAlignedOrAsterisks) {
  struct IntRow {
    std::int32_t v;
    int w;
    const char* field;
  };
  const IntRow rows[] = {
      {0, 6, "     0"},
      {50, 5, "   50"},
      {50, 4, "  50"},
      {-7, 2, "-7"},
      {-7, 1, "*"},
      {12345, 4, "****"},
      {INT32_MAX, 10, "2147483647"},
      {INT32_MIN, 11, "-2147483648"},
      {INT32_MIN, 10, "**********"},
      {5, 0, ""},
      {5, INT_MIN, ""},
  };
  for (const IntRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.v << " in " << row.w);
    EXPECT_EQ(intfield(row.v, row.w), row.field);
  }
  EXPECT_EQ(intfield(-1, INT_MAX), std::string(1022, ' ') + "-1");
}

}  // namespace
}  // namespace ewma
