#include "text/fields.h"

#include <charconv>
#include <system_error>

#include "text/text.h"

namespace ewma::text {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Separator separatorof(std::string_view row) {
  if (row.find(',') != std::string_view::npos) return Separator::comma;
  if (row.find('\t') != std::string_view::npos) return Separator::tab;
  return Separator::blanks;
}

void splitfields(std::string_view row, Separator sep, std::vector<std::string_view>& fields) {
  fields.clear();
  if (sep == Separator::blanks) {
    std::size_t i = 0;
    while (i < row.size()) {
      while (i < row.size() && blank(row[i])) ++i;
      if (i == row.size()) break;
      std::size_t j = i;
      if (row[i] == '"') {
        const std::size_t close = row.find('"', i + 1);
        if (close != std::string_view::npos) {
          fields.push_back(row.substr(i + 1, close - i - 1));
          i = close + 1;
          continue;
        }
      }
      while (j < row.size() && !blank(row[j])) ++j;
      fields.push_back(row.substr(i, j - i));
      i = j;
    }
    return;
  }
  const char s = sep == Separator::comma ? ',' : '\t';
  std::size_t i = 0;
  for (;;) {
    std::size_t start = i;
    while (start < row.size() && blank(row[start]) && row[start] != s) ++start;
    if (start < row.size() && row[start] == '"') {
      // A quoted field ends at a quote with only blanks before the next
      // separator or the row's end.
      for (std::size_t close = row.find('"', start + 1); close != std::string_view::npos;
           close = row.find('"', close + 1)) {
        std::size_t k = close + 1;
        while (k < row.size() && blank(row[k]) && row[k] != s) ++k;
        if (k == row.size() || row[k] == s) {
          fields.push_back(row.substr(start + 1, close - start - 1));
          if (k == row.size()) return;
          i = k + 1;
          break;
        }
      }
      if (i > start) continue;
    }
    const std::size_t next = row.find(s, i);
    fields.push_back(trim(row.substr(i, next == std::string_view::npos ? next : next - i)));
    if (next == std::string_view::npos) return;
    i = next + 1;
  }
}

Number readnumber(std::string_view field, double& v) {
  field = trim(field);
  if (field.empty()) return Number::empty;
  std::string_view body = field;
  const bool plus = body.front() == '+';
  if (plus) body.remove_prefix(1);
  // from_chars reads "inf" and "nan" too; a number starts with a digit or a
  // point, after at most one sign.
  const std::size_t at = !plus && !body.empty() && body.front() == '-' ? 1 : 0;
  if (at >= body.size() ||
      !(digit(body[at]) || (body[at] == '.' && at + 1 < body.size() && digit(body[at + 1])))) {
    return Number::invalid;
  }
  const char* end = body.data() + body.size();
  const auto r = std::from_chars(body.data(), end, v, std::chars_format::general);
  if (r.ptr != end) return Number::invalid;
  if (r.ec == std::errc::result_out_of_range) {
    // parsenumber tells an underflow from an overflow by the digits' size.
    double bound = 0.0;
    parsenumber(body, bound);
    if (bound != 0.0) return Number::overflow;
    v = at == 1 ? -0.0 : 0.0;
    return Number::ok;
  }
  return r.ec == std::errc() ? Number::ok : Number::invalid;
}

bool shortest(std::string_view f) {
  const std::size_t size = f.size();
  std::size_t i = 0;
  if (i < f.size() && f[i] == '-') ++i;
  const std::size_t intstart = i;
  while (i < f.size() && digit(f[i])) ++i;
  const std::size_t intdigits = i - intstart;
  if (intdigits == 0 || (intdigits > 1 && f[intstart] == '0')) return false;
  // From 2^53 on to_chars writes an integer's exact digits, not the fewest.
  if (intdigits > 15) return false;
  std::size_t fracdigits = 0;
  if (i < f.size()) {
    if (f[i] != '.') return false;
    ++i;
    const std::size_t fracstart = i;
    while (i < f.size() && digit(f[i])) ++i;
    fracdigits = i - fracstart;
    if (i != f.size() || fracdigits == 0 || f.back() == '0') return false;
  }
  // The significant digits: from the first nonzero one to the last one.
  std::size_t first = intstart;
  while (first < size && (f[first] == '0' || f[first] == '.')) ++first;
  if (first == size) return false;  // zero: to_chars writes "0", or "-0"
  std::size_t last = size;
  while (f[last - 1] == '0') --last;  // only an integer can end in zeros here
  std::size_t sig = 0;
  for (std::size_t k = first; k < last; ++k) sig += digit(f[k]);
  if (sig > 15) return false;
  // The decimal exponent of the first significant digit, and the length of
  // the scientific form: d[.ddd]e+XX.
  const long exponent = f[intstart] != '0' ? static_cast<long>(intdigits) - 1
                                           : -static_cast<long>(first - intstart - 1);
  const std::size_t scientific = (intstart == 1 ? 1 : 0) + (sig > 1 ? sig + 1 : 1) + 2 +
                                 (exponent >= 100 || exponent <= -100 ? 3 : 2);
  return size <= scientific;
}

}  // namespace ewma::text
