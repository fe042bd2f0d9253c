// fixedfield and intfield over any double, width and number of decimals,
// against fields built independently from the C library's correctly rounded
// decimals (glibc's printf expands a double exactly).
//
// Input layout, short inputs padded with zero bytes:
//   bytes 0-7    the double, native byte order
//   byte 8       w = byte % 66 - 5, so -5..60
//   byte 9       d = byte % 46 - 5, so -5..40
//   bytes 10-13  the 32-bit integer for intfield
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/fields.h"
#include "io/lines.h"

namespace {

constexpr std::size_t MAXDIGITS = 16;  // significant digits ever written
constexpr std::size_t TIEDIGITS = 18;  // digits the tie test looks at

void check(bool ok, const char* what, double v, int w, int d, const std::string& field) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s: v=%.17g (%a) w=%d d=%d field=\"%s\"\n", what, v, v, w,
               d, field.c_str());
  std::abort();
}

// Significant digits of |v| != 0 as printf gives them with `precision`
// digits after the first, and the number m of integer digits of the printed
// value: it is 0.D1D2... * 10^m.
struct Decimal {
  std::string digits;
  int m;
};

Decimal decimal(double v, int precision) {
  // 767 significant digits hold any double exactly.
  static std::array<char, 900> buf;
  std::snprintf(buf.data(), buf.size(), "%.*e", precision, std::fabs(v));
  Decimal out{"", 0};
  const char* p = buf.data();
  for (; *p != 'e'; ++p) {
    if (*p != '.') out.digits += *p;
  }
  out.m = std::atoi(p + 1) + 1;
  return out;
}

// The field's rule decides a tie on the first 18 digits; true rounding looks
// at all of them. The two differ only when digits beyond the 18th break a
// tie that the first 18 show: those values are left out.
bool neartie(const std::string& exact, std::size_t kept) {
  if (exact[kept] != '5') return false;
  if (std::any_of(exact.begin() + kept + 1, exact.begin() + TIEDIGITS,
                  [](char c) { return c != '0'; }))
    return false;
  return std::any_of(exact.begin() + TIEDIGITS, exact.end(), [](char c) { return c != '0'; });
}

std::string rightaligned(const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// The expected field, or "" when v is a near tie.
std::string expected(double v, int w, int d) {
  const bool negative = std::signbit(v);
  if (!std::isfinite(v)) {
    std::string text = std::string(negative ? "-" : "") + (std::isnan(v) ? "NaN" : "Inf");
    if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return text + std::string(static_cast<std::size_t>(w) - text.size(), ' ');
  }
  // The text without a sign, from the first integer digit or from the point.
  std::string body;
  if (v == 0) {
    body = "." + std::string(static_cast<std::size_t>(d), '0');
  } else {
    const Decimal exact = decimal(v, 800);
    const int k = exact.m + d;  // digits up to the d-th decimal
    if (k > static_cast<int>(MAXDIGITS)) {
      // Rounded to 16 digits, the rest written as zeros.
      if (neartie(exact.digits, MAXDIGITS)) return "";
      const Decimal r = decimal(v, MAXDIGITS - 1);
      std::string digits = r.digits;
      digits.resize(static_cast<std::size_t>(r.m + d), '0');
      if (r.m >= 1) {
        body = digits.substr(0, static_cast<std::size_t>(r.m)) + "." +
               digits.substr(static_cast<std::size_t>(r.m));
      } else {
        body = "." + std::string(static_cast<std::size_t>(-r.m), '0') + digits;
      }
    } else {
      if (k >= 0 && neartie(exact.digits, static_cast<std::size_t>(k))) return "";
      char buf[512];
      std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
      body = buf;
      if (d == 0) body += '.';
      if (body.starts_with("0.")) body.erase(0, 1);
    }
  }
  const bool zero = body.find_first_not_of("0.") == std::string::npos;
  std::string text = negative && !zero ? "-" : "";
  // The "0" before the point only where the field has room for it.
  if (body.front() == '.' && w > static_cast<int>(text.size() + body.size())) text += '0';
  return rightaligned(text + body, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 14> in{};
  std::memcpy(in.data(), data, std::min(size, in.size()));
  double v;
  std::memcpy(&v, in.data(), sizeof v);
  const int w = in[8] % 66 - 5;
  const int d = in[9] % 46 - 5;
  std::int32_t iv;
  std::memcpy(&iv, in.data() + 10, sizeof iv);
  const int width = std::max(w, 0);

  const std::string field = ewma::fixedfield(v, w, d);
  check(static_cast<int>(field.size()) == width, "fixedfield gives exactly w characters", v, w, d,
        field);
  if (w > 0) {
    const std::string want = expected(v, w, std::max(d, 0));
    check(want.empty() || field == want, "fixedfield matches the rounded decimal", v, w, d, field);
  }

  const std::string ifield = ewma::intfield(iv, w);
  check(static_cast<int>(ifield.size()) == width, "intfield gives exactly w characters", iv, w, 0,
        ifield);
  if (w > 0) {
    check(ifield == rightaligned(std::to_string(iv), w), "intfield matches the decimal digits", iv,
          w, 0, ifield);
  }

  // The report lines keep their length whatever the values.
  check(ewma::parmline(v, v).size() == ewma::PARMLEN, "parmline is PARMLEN characters", v, w, d,
        field);
  check(ewma::cellline(iv, v, v, iv, v).size() == ewma::CELLLEN, "cellline is CELLLEN characters",
        v, w, d, field);
  check(ewma::fileline(v, v, iv, v, v, iv, v).size() == ewma::FILELEN,
        "fileline is FILELEN characters", v, w, d, field);
  return 0;
}
