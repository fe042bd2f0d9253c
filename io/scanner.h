#ifndef EWMA_IO_SCANNER_H_
#define EWMA_IO_SCANNER_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace ewma {

// Called with the 1-based column of each invalid character in a number, in
// order; the character is taken as the digit 0.
using BadChar = std::function<void(std::size_t column)>;

// A real as typed. Grammar, leading zeros ignored everywhere:
//   [sign] digits with at most one point anywhere among them (.5, 5., 5)
//   [exponent: E, D or Q in either case, then [sign] digits;
//              or a bare sign, then digits]
// or INF / NAN in any case, with an optional sign, as the whole text.
// Digits may be missing: a lone exponent letter or exponent sign means
// exponent 0, and a number without a non-zero digit is +0.0 whatever its
// sign (so "+", "-0" and "." are +0.0). Any other character is invalid and
// taken as the digit 0, which keeps the rest of the text valid, so one pass
// suffices: "1x5" is 105, "0.1x" is 0.1, "abc" is 0 with three calls.
//
// The value is the double nearest to the decimal value, ties to even. Too
// small for a double it becomes 0 or a subnormal silently; too large it
// becomes the largest finite double with the number's sign and `overflow`
// is set.
struct Number {
  double value = 0.0;
  bool overflow = false;
};
// `column` is the 1-based column of text[0] in its input line.
Number tonumber(std::string_view text, std::size_t column, const BadChar& badchar);

// One answer line read by the answer rules: blanks and tabs skipped,
// then a comma (null value), a slash (end of the read) or a value that ends
// at the next blank, tab, comma, slash or line end. A value r*c, r a
// positive integer, is c (the first of r copies); r* alone is a null value.
// Whatever follows the value on the line is not looked at.
struct Answer {
  enum class Kind {
    blank,    // nothing but blanks and tabs: go on with the next line
    null,     // a comma, or r* with nothing after it
    slash,    // a slash
    number,   // a number, in `number`
    quoted,   // a text in quotes (' or ") where a number is expected
    nocount,  // a * without a positive integer before it
  };
  Kind kind = Kind::blank;
  Number number;
  std::size_t column = 0;  // 1-based: start of the value, or the * of nocount
};
Answer scanline(std::string_view line, const BadChar& badchar);

}  // namespace ewma

#endif  // EWMA_IO_SCANNER_H_
