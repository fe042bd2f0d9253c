#include "io/fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

namespace ewma {
namespace {

// Wider requests are cut to this, so that a wild width cannot exhaust memory.
constexpr int MAXWIDTH = 1024;
// The tie test looks at this many significant digits of the exact value...
constexpr int TIEDIGITS = 18;
// ...and no more than this many are ever written; the rest show as "0".
constexpr int MAXDIGITS = 16;
// 767 significant digits hold the exact decimal value of every double, so
// asking for this many rounds nothing away.
constexpr int EXACTPRECISION = 766;

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

std::string rightaligned(std::string_view text, int w) {
  std::string field(static_cast<std::size_t>(w) - text.size(), ' ');
  field += text;
  return field;
}

// The leading significant digits of a finite positive double, truncated (not
// rounded), and the power of ten of the first one: a = 0.D1D2... * 10^m.
struct Expansion {
  std::array<char, TIEDIGITS> digit;
  int m;
};

Expansion expand(double a) {
  // "D.DDD...De+XX"; the exponent has at most three digits.
  std::array<char, EXACTPRECISION + 16> buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a,
                                 std::chars_format::scientific, EXACTPRECISION);
  Expansion e;
  e.digit[0] = buf[0];
  std::memcpy(&e.digit[1], &buf[2], TIEDIGITS - 1);
  const char* p = std::find(buf.data(), res.ptr, 'e') + 1;
  const bool negexp = *p == '-';
  int x = 0;
  std::from_chars(p + 1, res.ptr, x);
  e.m = (negexp ? -x : x) + 1;
  return e;
}

}  // namespace

// Rounding works on the first 18 exact significant digits only: the kept
// ones (at most 16), the one after them and the tie window behind it. All
// decimals past the kept digits are "0", so a carry out of the top leaves
// just a "1" in front of zeros.
std::string fixedfield(double v, int w, int d) {
  if (w <= 0) return {};
  w = std::min(w, MAXWIDTH);
  d = std::max(d, 0);
  const bool negative = std::signbit(v);

  if (!std::isfinite(v)) {
    std::string text = negative ? "-" : "";
    text += std::isnan(v) ? "NaN" : "Inf";
    if (static_cast<int>(text.size()) > w) return stars(w);
    text.resize(static_cast<std::size_t>(w), ' ');
    return text;
  }
  // A finite text holds at least the point and d decimals. This also bounds d
  // below MAXWIDTH, so none of the sums below can overflow.
  if (d >= w) return stars(w);

  // The rounded value is 0.K1K2...Kn * 10^m with n = m + d; the digits past
  // the nkept of kept[] are zeros. No kept digit means the value is zero.
  std::array<char, MAXDIGITS> kept{};
  int nkept = 0;
  int m = -d;
  if (v != 0) {
    const Expansion e = expand(std::fabs(v));
    const int k = e.m + d;  // digits from the first one to the d-th decimal
    if (k >= 0) {
      const int nk = std::min(k, MAXDIGITS);
      std::copy_n(e.digit.begin(), nk, kept.begin());
      const char next = e.digit[static_cast<std::size_t>(nk)];
      const bool window0 =
          std::all_of(e.digit.begin() + nk + 1, e.digit.end(), [](char c) { return c == '0'; });
      bool up;
      if (next == '5' && window0) {
        up = nk > 0 && (kept[static_cast<std::size_t>(nk - 1)] - '0') % 2 == 1;
      } else {
        up = next >= '5';
      }
      nkept = nk;
      m = e.m;
      if (up) {
        int i = nk - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
          kept[static_cast<std::size_t>(i)] = '0';
          --i;
        }
        if (i >= 0) {
          ++kept[static_cast<std::size_t>(i)];
        } else {
          kept[0] = '1';
          nkept = 1;
          ++m;
        }
      } else if (nk == 0) {
        m = -d;  // rounded down to zero
      }
    }
  }

  const bool zero = nkept == 0;
  const int sign = negative && !zero ? 1 : 0;
  const int lead0 = m <= 0 && w > sign + 1 + d ? 1 : 0;
  const int len = sign + (m >= 1 ? m : lead0) + 1 + d;
  if (len > w) return stars(w);

  std::string text;
  text.reserve(static_cast<std::size_t>(len));
  if (sign) text += '-';
  if (lead0) text += '0';
  const int n = m + d;
  if (m >= 1) {
    for (int i = 0; i < n; ++i) {
      if (i == m) text += '.';
      text += i < nkept ? kept[static_cast<std::size_t>(i)] : '0';
    }
    if (d == 0) text += '.';
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-m), '0');
    for (int i = 0; i < n; ++i) text += i < nkept ? kept[static_cast<std::size_t>(i)] : '0';
  }
  return rightaligned(text, w);
}

std::string intfield(std::int32_t v, int w) {
  if (w <= 0) return {};
  w = std::min(w, MAXWIDTH);
  std::array<char, 16> buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  if (static_cast<int>(text.size()) > w) return stars(w);
  return rightaligned(text, w);
}

}  // namespace ewma
