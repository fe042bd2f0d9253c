#ifndef EWMA_IO_SCANNER_H_
#define EWMA_IO_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ewma {

// Called with the 1-based column of each invalid character in a number, in
// order; the character is taken as the digit 0.
using BadChar = std::function<void(std::size_t column)>;
// The same with the byte too. Of a value read by LineScan whose kind is
// known only at its end (one without a * yet: a later * makes it a nocount,
// which has no invalid characters), the first KEEPBAD are given in full and
// the rest with column 0 and byte 0: counted, not kept.
using BadByte = std::function<void(std::size_t column, char c)>;
constexpr std::size_t KEEPBAD = 64;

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

// The same conversion for a text given piece by piece, in memory bounded
// whatever its length: past MAXDIGITS significant digits only whether any
// later one is not 0 is kept. That never changes the nearest double: every
// value halfway between two doubles, and every bound of their range, has at
// most 767 significant digits.
class NumberScan {
 public:
  static constexpr std::size_t MAXDIGITS = 800;

  // `column` as for tonumber; `badbyte` must outlive the scan.
  NumberScan(std::size_t column, const BadByte& badbyte);
  void add(char c);
  void add(std::string_view text);
  Number finish();

 private:
  // Where the scan stands. A '0' is valid in every state, which is why an
  // invalid character can be replaced by it without a rescan.
  enum class State {
    mantissa,  // before the point: digit, point, exponent letter or sign
    fraction,  // after the point: digit, exponent letter or sign
    letter,    // after an exponent letter: sign or digit
    exponent,  // after the exponent's sign or first digit: digit
  };
  static bool valid(State st, char c);
  void scan(char c);
  // The first characters while they may still be [sign]INF or [sign]NAN,
  // which count only as the whole text: scanned when they cannot be.
  void release();

  const BadByte& badbyte_;
  std::size_t column_;  // of the next character
  std::size_t length_ = 0;
  char held_[4] = {};
  std::size_t nheld_ = 0;
  bool holding_ = true;
  bool negative_ = false;
  std::string digits_;   // the significant digits, without leading zeros
  bool sticky_ = false;  // a digit other than 0 past MAXDIGITS
  std::int64_t point_ = 0;
  std::int64_t exp_ = 0;
  bool expnegative_ = false;
  State state_ = State::mantissa;
};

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

// The same answer for a line given in pieces, in memory bounded whatever
// its length. A line end is not part of any piece.
class LineScan {
 public:
  // `badbyte` must outlive the scan.
  explicit LineScan(const BadByte& badbyte);
  LineScan(const LineScan&) = delete;
  LineScan& operator=(const LineScan&) = delete;

  void add(std::string_view piece);
  Answer finish();
  // The answer is settled: the rest of the line does not change it.
  bool settled() const;

 private:
  void add(char c);
  void endvalue();
  void deferred(std::size_t column, char c);

  enum class Stage { blanks, value, repeated, settled };
  const BadByte& badbyte_;
  BadByte tonumber_;  // what the value's NumberScan reports to
  Stage stage_ = Stage::blanks;
  Answer answer_;
  std::size_t column_ = 1;  // of the next character
  std::size_t length_ = 0;  // of what follows the value's *
  bool quoted_ = false;     // the value starts with a quote
  bool count_ = true;       // the value so far is all digits
  bool nonzero_ = false;    // and has a digit other than 0
  std::optional<NumberScan> number_;
  struct Bad {
    std::size_t column;
    char c;
  };
  std::vector<Bad> kept_;    // invalid characters not yet given
  std::size_t dropped_ = 0;  // and those past KEEPBAD
};

}  // namespace ewma

#endif  // EWMA_IO_SCANNER_H_
