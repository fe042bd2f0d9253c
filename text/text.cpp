#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "io/fields.h"

namespace ewma::text {

namespace {

// Whether a decimal number that from_chars matched in full (digits, a point,
// an exponent) but could not hold is below 1 in size: an underflow, not an
// overflow. Either is hundreds of powers of ten away from 1.
bool belowone(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  long power = 0;  // of ten, of the first nonzero digit
  bool point = false, lead = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
    } else if (!lead) {
      if (text[i] != '0') {
        lead = true;
        power = point ? power - 1 : 0;
      } else if (point) {
        --power;
      }
    } else if (!point) {
      ++power;
    }
  }
  long exponent = 0;
  bool negative = false;
  if (i < text.size()) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
  }
  return power + (negative ? -exponent : exponent) < 0;
}

}  // namespace

std::string trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// The widest field fixedfield gives holds every finite double with the
// decimals any table asks for.
std::string fixed(double v, int d) { return trimmed(fixedfield(v, 1024, d)); }

std::string csvnum(double v, int d) {
  if (std::isnan(v)) return "";
  if (d >= 0) return fixed(v, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

bool parsenumber(std::string_view text, double& v) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    v = belowone(text) ? 0.0 : INFINITY;
    if (text.starts_with('-')) v = -v;
    return true;
  }
  return r.ec == std::errc();
}

}  // namespace ewma::text
