#include "io/scanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace ewma {
namespace {

bool decimal(char c) { return c >= '0' && c <= '9'; }
bool sign(char c) { return c == '+' || c == '-'; }
bool expletter(char c) {
  switch (c) {
    case 'E':
    case 'e':
    case 'D':
    case 'd':
    case 'Q':
    case 'q':
      return true;
    default:
      return false;
  }
}

bool samenocase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u != upper[i]) return false;
  }
  return true;
}

// Where the scan of a number stands. A '0' is valid in every state, which
// is why an invalid character can be replaced by it without a rescan.
enum class State {
  mantissa,  // before the point: digit, point, exponent letter or sign
  fraction,  // after the point: digit, exponent letter or sign
  letter,    // after an exponent letter: sign or digit
  exponent,  // after the exponent's sign or first digit: digit
};

bool valid(State st, char c) {
  switch (st) {
    case State::mantissa:
      return decimal(c) || c == '.' || expletter(c) || sign(c);
    case State::fraction:
      return decimal(c) || expletter(c) || sign(c);
    case State::letter:
      return decimal(c) || sign(c);
    case State::exponent:
      return decimal(c);
  }
  return false;
}

// Far beyond any exponent that can matter, far below int64 overflow.
constexpr std::int64_t EXPCAP = 1'000'000'000'000;

}  // namespace

Number tonumber(std::string_view text, std::size_t column, const BadChar& badchar) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && sign(text[0])) {
    negative = text[0] == '-';
    i = 1;
  }
  if (samenocase(text.substr(i), "INF")) return {negative ? -inf : inf, false};
  if (samenocase(text.substr(i), "NAN")) return {std::numeric_limits<double>::quiet_NaN(), false};

  // The value is 0.digits times 10^(point + exp).
  std::string digits;
  std::int64_t point = 0;
  std::int64_t exp = 0;
  bool expnegative = false;
  State st = State::mantissa;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (!valid(st, c)) {
      badchar(column + i);
      c = '0';
    }
    if (st == State::letter || st == State::exponent) {
      if (sign(c)) {
        expnegative = c == '-';
      } else {
        exp = std::min(exp * 10 + (c - '0'), EXPCAP);
      }
      st = State::exponent;
    } else if (c == '.') {
      st = State::fraction;
    } else if (expletter(c)) {
      st = State::letter;
    } else if (sign(c)) {
      expnegative = c == '-';
      st = State::exponent;
    } else if (digits.empty() && c == '0') {
      if (st == State::fraction) --point;
    } else {
      digits += c;
      if (st == State::mantissa) ++point;
    }
  }

  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.empty()) return {0.0, false};
  const double zero = negative ? -0.0 : 0.0;
  const double big =
      negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  const std::int64_t e = point + (expnegative ? -exp : exp);
  // 0.digits * 10^e lies in [10^(e-1), 10^e): beyond these bounds it is
  // certainly above the largest double, or below half the smallest subnormal.
  if (e >= 310) return {big, true};
  if (e <= -324) return {zero, false};

  // from_chars rounds correctly however many digits there are.
  const std::string normal = "0." + digits + "e" + std::to_string(e);
  double v = 0.0;
  const auto r = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  if (r.ec == std::errc::result_out_of_range)
    return e > 0 ? Number{big, true} : Number{zero, false};
  return {negative ? -v : v, false};
}

Answer scanline(std::string_view line, const BadChar& badchar) {
  Answer a;
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return a;
  a.column = start + 1;
  if (line[start] == ',') {
    a.kind = Answer::Kind::null;
    return a;
  }
  if (line[start] == '/') {
    a.kind = Answer::Kind::slash;
    return a;
  }

  std::string_view value = line.substr(start);
  value = value.substr(0, value.find_first_of(" \t,/"));
  const std::size_t star = value.find('*');
  if (star != std::string_view::npos) {
    const std::string_view count = value.substr(0, star);
    const bool positive = std::all_of(count.begin(), count.end(), decimal) &&
                          count.find_first_not_of('0') != std::string_view::npos;
    if (!positive) {
      a.kind = Answer::Kind::nocount;
      a.column += star;
      return a;
    }
    value = value.substr(star + 1);
    a.column += star + 1;
    if (value.empty()) {
      a.kind = Answer::Kind::null;
      return a;
    }
  }
  if (value[0] == '\'' || value[0] == '"') {
    a.kind = Answer::Kind::quoted;
    return a;
  }
  a.kind = Answer::Kind::number;
  a.number = tonumber(value, a.column, badchar);
  return a;
}

}  // namespace ewma
