/*
 * Checks how text becomes a double and how one answer is read from a line, through tonumber,
 * scanline and LineScan. The helpers convert and inpieces collect the columns reported through the
 * callback, so that value, overflow flag and columns can be compared together. Doubles are
 * compared with their sign or as bits, because == takes -0.0 for 0.0. The pieces test uses the
 * uncut line as its reference and then pins two lines to known values.
 */
#include "io/scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace ewma {
namespace {

constexpr double DMAX = std::numeric_limits<double>::max();
constexpr double TINY = std::numeric_limits<double>::denorm_min();

struct Converted {
  Number number;
  std::vector<std::size_t> bad;  // columns reported invalid
};

Converted convert(std::string_view text, std::size_t column = 1) {
  Converted c;
  c.number = tonumber(text, column, [&](std::size_t col) { c.bad.push_back(col); });
  return c;
}

// Equal as bits: tells +0.0 from -0.0.
void expectsame(double got, double want) {
  EXPECT_EQ(got, want);
  EXPECT_EQ(std::signbit(got), std::signbit(want)) << got;
}

// The exponent may follow E, D or Q in either case, or start at its sign with no letter: 150-3 is
// 150e-3 and 0.015+1 is 0.015e1, both 0.15.
TEST(Number, ExponentFormsGiveTheSameValue) {
  for (const char* text : {"1.5D-1", "1.5e-1", "1.5-1", ".15", "1.5Q-1", "1.5d-01", "15E-2",
                           "150-3", "0.015+1", "000.1500q+000", "0.15", "1.5e-1"}) {
    SCOPED_TRACE(text);
    const Converted c = convert(text);
    expectsame(c.number.value, 0.15);
    EXPECT_FALSE(c.number.overflow);
    EXPECT_TRUE(c.bad.empty());
  }
}

TEST(Number, GrammarCorners) {
  struct Row {
    const char* text;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // -0 and -1e-400 differ in the sign of their zero: the first has no non-zero digit, the second
  // underflows and keeps its minus. The exponent alone must not decide overflow, as 0.001e311 is
  // only 1e308.
  const Row rows[] = {
      // No non-zero digit: +0.0 whatever the sign.
      {"+", 0.0},
      {"-", 0.0},
      {"-0", 0.0},
      {"-0.000e5", 0.0},
      {".", 0.0},
      {"e", 0.0},
      {"-e7", 0.0},
      {"0e999999", 0.0},
      {"--5", 0.0},
      // A lone exponent letter or exponent sign is exponent 0.
      {"1.5e", 1.5},
      {"1.5e+", 1.5},
      {"1.5-", 1.5},
      {"2d", 2.0},
      {"-2.Q", -2.0},
      // The point anywhere among the digits.
      {"5.", 5.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"0005.2500", 5.25},
      {"+12", 12.0},
      // INF and NAN in any case, as the whole value.
      {"INF", inf},
      {"inf", inf},
      {"-Inf", -inf},
      {"+iNf", inf},
      // Out of range: overflow saturates (flagged below), underflow is silent.
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"4.9e-324", TINY},
      {"0.001e311", 1e308},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Converted c = convert(row.text);
    expectsame(c.number.value, row.want);
    EXPECT_FALSE(c.number.overflow);
    EXPECT_TRUE(c.bad.empty());
  }
  for (const char* text : {"NAN", "nan", "-NaN"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::isnan(convert(text).number.value));
  }
}

TEST(Number, TooLargeBecomesLargestDoubleWithSign) {
  struct Row {
    const char* text;
    double want;
  };
  // 1000e306 is 1e309, too large although its exponent alone is not. The run of nines is longer
  // than a 64-bit integer holds, so an exponent that wrapped round would give a wrong result; a
  // negative one must underflow to zero.
  const Row rows[] = {
      {"1e400", DMAX},
      {"-1e400", -DMAX},
      {"1000e306", DMAX},
      {"1.7976931348623159e308", DMAX},
      {"1e99999999999999999999999999", DMAX},
      {"-.1-99999999999999999999999999", -0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Converted c = convert(row.text);
    expectsame(c.number.value, row.want);
    // The flag is derived from the wanted value, which works only because no row here reaches DMAX
    // by plain rounding, as 1.7976931348623158e308 does.
    EXPECT_EQ(c.number.overflow, std::abs(row.want) == DMAX);
  }
}

// Known-answer rounding cases; the halfway values are exact sums of powers
// of two written out in decimal.
TEST(Number, NearestDoubleTiesToEven) {
  struct Row {
    std::string text;
    double want;
  };
  // Appended rather than "." + std::string(1000, '0'): GCC 12 warns of an
  // overlap in that concatenation that cannot happen (-Wrestrict).
  std::string justover = ".";
  // A 1 after a thousand zeros still counts: it lifts 2^53 + 1 just above the tie, so the result
  // is 2^53 + 2 and not 2^53. Digits dropped without a trace would round it down.
  justover.append(1000, '0').append("1");
  // From 2^53 on doubles are 2 apart, so 9007199254740995, which is 2^53 + 3, lies halfway between
  // 2^53 + 2 and 2^53 + 4 and goes to the latter, whose last mantissa bit is 0.
  const Row rows[] = {
      {"0.1", 0x1.999999999999ap-4},
      {"9007199254740993", 0x1p53},  // 2^53 + 1: tie, even is 2^53
      {"9007199254740995", 0x1.0000000000002p53},
      {"9007199254740993" + justover, 0x1.0000000000001p53},
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},  // 1 + 2^-53
      {"1.00000000000000011102230246251565404236316680908203125" + std::string(5000, '0') + "1",
       0x1.0000000000001p0},
      {"1.7976931348623157e308", DMAX},
      {"1.7976931348623158e308", DMAX},
      {"2.4703282292062327e-324", 0.0},  // just under half the smallest subnormal
      {"2.4703282292062328e-324", TINY},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 60));
    expectsame(convert(row.text).number.value, row.want);
  }
}

// The C library's strtod is correctly rounded too: an independent check on
// long digit strings in every exponent range.
TEST(Number, MatchesStrtodOnLongMantissas) {
  std::srand(7);
  for (int k = 0; k < 2000; ++k) {
    std::string digits;
    const int n = 1 + std::rand() % 40;
    for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + std::rand() % 10);
    const int point = std::rand() % (n + 1);
    // Gives -330 to 329, which with up to 40 digits on either side of the point reaches both
    // overflow and underflow.
    const int exp = std::rand() % 660 - 330;
    const std::string text = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                             digits.substr(static_cast<std::size_t>(point)) + "e" +
                             std::to_string(exp);
    SCOPED_TRACE(text);
    const double want = std::strtod(text.c_str(), nullptr);
    const Converted c = convert(text);
    // strtod answers overflow with infinity where tonumber saturates, so only the flag can be
    // compared.
    if (std::isinf(want)) {
      EXPECT_TRUE(c.number.overflow);
    } else {
      expectsame(c.number.value, want);
    }
  }
}

TEST(Number, InvalidCharacterIsTakenAsZero) {
  struct Row {
    std::string text;
    double want;
    std::vector<std::size_t> bad;
  };
  // An invalid character stands as a digit 0 in its place: 1x5 is 105, and the second point in
  // 1.2.3 gives 1.203. INF with more behind it is not the whole value, so its letters are reported
  // too. Columns count bytes, so the two-byte UTF-8 character is reported twice.
  const Row rows[] = {
      {"1x5", 105.0, {2}},         {"0.1x", 0.1, {4}},
      {"abc", 0.0, {1, 2, 3}},     {"1.2.3", 1.203, {4}},
      {"1e+-5", 1e5, {4}},    // the exponent's second sign
      {"1.5+-1", 15.0, {5}},  // 1.5+01
      {"2*3", 203.0, {2}},    // a * inside the number itself
      {"INFX", 0.0, {1, 2, 3, 4}}, {"INFINITY", 0.0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"1'5", 105.0, {2}},         {std::string("7\0", 2), 70.0, {2}},
      {"\xC3\xA9", 0.0, {1, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Converted c = convert(row.text);
    expectsame(c.number.value, row.want);
    EXPECT_EQ(c.bad, row.bad);
  }
}

TEST(Number, ColumnsCountFromTheValuesPlaceInTheLine) {
  EXPECT_EQ(convert("1x5y", 10).bad, (std::vector<std::size_t>{11, 13}));
}

TEST(Number, MegabyteOfInvalidCharactersIsOnePass) {
  std::size_t calls = 0;
  const std::string text(1 << 20, 'x');
  const Number n = tonumber(text, 1, [&](std::size_t) { ++calls; });
  expectsame(n.value, 0.0);
  EXPECT_EQ(calls, text.size());
}

TEST(ScanLine, AnswerForms) {
  using K = Answer::Kind;
  struct Row {
    const char* line;
    K kind;
    double value;
    std::size_t column;
  };
  const Row rows[] = {
      {"", K::blank, 0, 0},           {" \t  ", K::blank, 0, 0},    {"   0.1 3", K::number, 0.1, 4},
      {"\t\t-2", K::number, -2.0, 3}, {"1,5", K::number, 1.0, 1},   {"1/5", K::number, 1.0, 1},
      {"1\t5", K::number, 1.0, 1},    {",", K::null, 0, 1},         {"  ,5", K::null, 0, 3},
      {"/", K::slash, 0, 1},          {" / 5", K::slash, 0, 2},     {"2*0.3", K::number, 0.3, 3},
      {"007*1.5", K::number, 1.5, 5}, {"3*", K::null, 0, 3},        {"3* 5", K::null, 0, 3},
      {"3*,5", K::null, 0, 3},        {"0*5", K::nocount, 0, 2},    {"*5", K::nocount, 0, 1},
      {" *", K::nocount, 0, 2},       {"-2*5", K::nocount, 0, 3},   {"x*5", K::nocount, 0, 2},
      {"'0.3'", K::quoted, 0, 1},     {"\"1 2\"", K::quoted, 0, 1}, {"2*'a'", K::quoted, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // No row may report a character, not even x*5, where the star makes the x part of a bad count.
    const Answer a = scanline(row.line, [](std::size_t) { ADD_FAILURE() << "invalid character"; });
    EXPECT_EQ(a.kind, row.kind);
    EXPECT_EQ(a.column, row.column);
    if (row.kind == K::number) expectsame(a.number.value, row.value);
  }
}

TEST(ScanLine, InvalidCharactersAreReportedInLineColumns) {
  std::vector<std::size_t> bad;
  const Answer a = scanline("  4*1x5 zz", [&](std::size_t col) { bad.push_back(col); });
  EXPECT_EQ(a.kind, Answer::Kind::number);
  expectsame(a.number.value, 105.0);
  EXPECT_EQ(bad, (std::vector<std::size_t>{6}));  // the rest of the line is not looked at
}

struct Scanned {
  Answer answer;
  std::vector<std::size_t> bad;
};

// The size must not be 0, or the loop would not advance. The last piece may be shorter, since
// substr stops at the end.
Scanned inpieces(std::string_view line, std::size_t size) {
  Scanned s;
  const BadByte badbyte = [&](std::size_t column, char) { s.bad.push_back(column); };
  LineScan scan(badbyte);
  for (std::size_t i = 0; i < line.size(); i += size) scan.add(line.substr(i, size));
  s.answer = scan.finish();
  return s;
}

// However the line is cut into pieces, and the runs of blanks or digits
// with it, the answer is the one of the whole line.
TEST(LineScan, AnyPiecesGiveTheAnswerOfTheWholeLine) {
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  const std::string lines[] = {
      "   0.1 3",
      "\t\t-2",
      " 1,5",
      "  ,5",
      " / 5",
      "2*0.3",
      "007*1.5",
      "3* 5",
      "-2*5",
      "'0.3'",
      "2*'a'",
      "  4*1x5 zz",
      "1x2x3*4",
      "x1*5",
      "-inF",
      "2*nan",
      "infx",
      std::string("000.000") + std::string(2000, '0') + "15e3",
      halfway + std::string(3000, '0') + "1",
      halfway + std::string(3000, '0'),
      "3*" + halfway + std::string(900, '0') + "1 x",
      std::string("9") + std::string(1000, '9') + "x9",
      std::string("1e") + std::string(100, '9'),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    const Scanned whole = inpieces(line, line.size() + 1);
    for (const std::size_t size : {1, 2, 3, 7, 64, 799, 801}) {
      SCOPED_TRACE(size);
      const Scanned cut = inpieces(line, size);
      EXPECT_EQ(cut.answer.kind, whole.answer.kind);
      EXPECT_EQ(cut.answer.column, whole.answer.column);
      // Compared as bits, because 2*nan gives a NaN, which EXPECT_EQ on doubles would reject even
      // when both sides agree.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(cut.answer.number.value),
                std::bit_cast<std::uint64_t>(whole.answer.number.value));
      EXPECT_EQ(cut.answer.number.overflow, whole.answer.number.overflow);
      EXPECT_EQ(cut.bad, whole.bad);
    }
  }
  // Agreement between cuts would not show a digit lost in all of them, so the value itself is
  // checked: the last 1 must lift the tie above 1.0.
  EXPECT_EQ(inpieces(halfway + std::string(3000, '0') + "1", 1).answer.number.value,
            0x1.0000000000001p0);
  EXPECT_EQ(inpieces("3*" + halfway + std::string(900, '0') + "1 x", 5).answer.number.value,
            0x1.0000000000001p0);
}

// A value's invalid characters count only when no * follows them, which is
// known at its end: the first KEEPBAD are kept till then with their columns.
TEST(LineScan, InvalidCharactersWaitForTheEndOfTheValue) {
  const std::string garbage(KEEPBAD + 10, 'x');
  // The blank ends the value before the star, so the garbage is a number and its characters are
  // reported.
  const Scanned number = inpieces(garbage + " *", 5);
  EXPECT_EQ(number.answer.kind, Answer::Kind::number);
  ASSERT_EQ(number.bad.size(), garbage.size());
  for (std::size_t i = 0; i < KEEPBAD; ++i) EXPECT_EQ(number.bad[i], i + 1);
  // Past the first KEEPBAD the characters are still reported one by one, but with column 0 in
  // place of their own.
  for (std::size_t i = KEEPBAD; i < garbage.size(); ++i) EXPECT_EQ(number.bad[i], 0u);

  // Directly before a star the same characters are a failed repeat count: none is reported and the
  // column is the star's.
  const Scanned nocount = inpieces(garbage + "*5", 5);
  EXPECT_EQ(nocount.answer.kind, Answer::Kind::nocount);
  EXPECT_EQ(nocount.answer.column, garbage.size() + 1);
  EXPECT_TRUE(nocount.bad.empty());
}

}  // namespace
}  // namespace ewma
